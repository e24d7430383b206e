// The page's theme, and its copy buttons and chart size button. Loaded in
// the head, as a classic script, so that the theme the reader chose is set
// before the page is first drawn: data-theme="light" or "dark" on <html>,
// or none for the system's (prefers-color-scheme, which site.css follows).
// It also marks <html> with the class "js", for what the page shows only
// where scripts run. The rest waits for the page to be read.
(function () {
  "use strict";
  const root = document.documentElement;
  const KEY = "site-theme";
  root.classList.add("js");

  function stored() {
    try {
      return localStorage.getItem(KEY);
    } catch (error) {
      return null; // storage may be off, or refused to file:// pages
    }
  }

  function apply(choice) {
    if (choice === "light" || choice === "dark") root.setAttribute("data-theme", choice);
    else root.removeAttribute("data-theme");
  }
  apply(stored());

  // --- The theme switch: light, dark, or as the system ------------------------

  function themeSwitch() {
    const buttons = document.querySelectorAll("[data-theme-choice]");
    const show = () => {
      const now = root.getAttribute("data-theme") || "system";
      for (const button of buttons)
        button.setAttribute("aria-pressed", String(button.dataset.themeChoice === now));
    };
    for (const button of buttons) {
      button.addEventListener("click", () => {
        const choice = button.dataset.themeChoice;
        try {
          if (choice === "system") localStorage.removeItem(KEY);
          else localStorage.setItem(KEY, choice);
        } catch (error) {
          // not remembered, but still applied to this page
        }
        apply(choice);
        show();
      });
    }
    // Another page of the site changed it.
    addEventListener("storage", (event) => {
      if (event.key === KEY || event.key === null) {
        apply(stored());
        show();
      }
    });
    show();
  }

  // --- Copying the code and the sessions ----------------------------------------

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

  function copy(text) {
    if (navigator.clipboard && window.isSecureContext) {
      return navigator.clipboard.writeText(text).catch(() => copyByHand(text));
    }
    return new Promise((resolve) => resolve(copyByHand(text)));
  }
  // The terminal (terminal.js) copies its selection with it too.
  globalThis.siteCopy = copy;

  function copyButtons() {
    const status = document.getElementById("copy-status");
    const timers = new Map();
    for (const button of document.querySelectorAll("button.copy")) {
      button.addEventListener("click", () => {
        const what = button.closest(".session") ? "The session" : "The code";
        copy(textOf(button)).then(
          () => say(button, "Copied", `${what} is copied.`),
          () =>
            say(
              button,
              "Not copied",
              `${what} could not be copied: select it and copy it by hand.`,
            ),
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
        setTimeout(() => (status.textContent = message), 50);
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

  // --- The chart at full size -------------------------------------------------

  // A chart shrunk to the page's width (a phone's, say) can be shown at its
  // full size instead, to scroll in its box; it opens on its start, the top
  // of the chart and its first box. The button is shown only where the
  // chart is shrunk.
  function chartSize() {
    for (const figure of document.querySelectorAll("figure.chart")) {
      const button = figure.querySelector(".chart-size");
      const box = figure.querySelector(".chart-box");
      const svg = box && box.querySelector("svg");
      if (!button || !svg) continue;
      const natural = () => parseFloat(svg.style.getPropertyValue("--chart-width")) || 0;
      const full = () => figure.classList.contains("full");
      const set = (on) => {
        figure.classList.toggle("full", on);
        button.setAttribute("aria-pressed", String(on));
        // A box that scrolls can be scrolled from the keyboard.
        if (on) box.tabIndex = 0;
        else box.removeAttribute("tabindex");
        if (on) {
          const first = svg.querySelector("g.node");
          box.scrollTop = 0;
          box.scrollLeft = 0;
          if (first) {
            const at = first.getBoundingClientRect();
            const inBox = box.getBoundingClientRect();
            box.scrollLeft = Math.max(0, at.left - inBox.left + at.width / 2 - box.clientWidth / 2);
          }
        }
      };
      const check = () => {
        if (box.closest(".stepper")) return; // the stepper shows the chart its own way
        const style = getComputedStyle(box);
        const room =
          box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        const shrunk = natural() > room + 1;
        if (!shrunk && full()) set(false);
        button.hidden = !shrunk && !full();
      };
      button.addEventListener("click", () => {
        set(!full());
        if (full()) box.scrollIntoView({ block: "nearest" });
      });
      addEventListener("resize", check);
      check();
    }
  }

  function ready() {
    themeSwitch();
    copyButtons();
    chartSize();
  }
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", ready);
  else ready();
})();
