// The guide's copy buttons: the code's and each session's. The page copies
// with copyText, the terminal its selection too.

// The text as the page gives it: the code's is main.cpp, byte for byte
// (its last line end is in data-copy-end), a session's as in the guide.
function textOf(button) {
  const session = button.closest(".session");
  if (session) return session.querySelector(".session-text").textContent;
  const figure = button.closest("figure");
  return figure.querySelector("pre code").textContent + (button.dataset.copyEnd || "");
}

// Without the Clipboard API (an older browser, a page not in a secure
// context), a selected text area is copied.
function copyByHand(text) {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.cssText = "position:fixed;top:0;left:0;opacity:0;";
  document.body.append(area);
  area.select();
  let done = false;
  try {
    done = document.execCommand("copy");
  } finally {
    area.remove();
  }
  if (!done) throw new Error("copy refused");
}

/**
 * Copies text: with the Clipboard API where the page may, else by hand.
 * @param {string} text
 * @returns {Promise<void>}
 */
export function copyText(text) {
  if (navigator.clipboard && window.isSecureContext) {
    return navigator.clipboard.writeText(text).catch(() => copyByHand(text));
  }
  return new Promise((resolve) => resolve(copyByHand(text)));
}

/** Makes the page's copy buttons (button.copy) copy what they stand by. */
export function copyButtons() {
  const status = document.getElementById("copy-status");
  const timers = new Map();
  for (const button of document.querySelectorAll("button.copy")) {
    button.addEventListener("click", () => {
      const what = button.closest(".session") ? "The session" : "The code";
      copyText(textOf(button)).then(
        () => say(button, "Copied", `${what} is copied.`),
        () =>
          say(button, "Not copied", `${what} could not be copied: select it and copy it by hand.`),
      );
      button.focus();
    });
  }
  function say(button, label, message) {
    button.textContent = label;
    button.classList.add("done");
    if (status) {
      // The same message twice in a row is said again.
      status.textContent = "";
      setTimeout(() => {
        status.textContent = message;
      }, 50);
    }
    clearTimeout(timers.get(button));
    timers.set(
      button,
      setTimeout(() => {
        button.textContent = "Copy";
        button.classList.remove("done");
      }, 2500),
    );
  }
}
