// The home page's script (assets/home.js): Use this in a course's iframe
// line, copied by its button (copy.js's copyText), with its address made
// whole where the page is served over http(s), so that the line works as
// it is in a course page; from disk it stays relative to the site's folder.
import { copyText } from "./copy.js";

const line = document.getElementById("embed-line");
const button = document.querySelector("button.embed-copy");
const status = document.getElementById("embed-copy-status");

if (line && button) {
  if (location.protocol === "http:" || location.protocol === "https:") {
    line.textContent = line.textContent.replace(
      /src="([^"]+)"/,
      (_, src) => `src="${new URL(src, location.href).href}"`,
    );
  }
  let timer = 0;
  const say = (label, message) => {
    button.textContent = label;
    button.classList.add("done");
    status.textContent = "";
    setTimeout(() => {
      status.textContent = message;
    }, 50);
    clearTimeout(timer);
    timer = setTimeout(() => {
      button.textContent = "Copy";
      button.classList.remove("done");
    }, 2500);
  };
  button.addEventListener("click", () => {
    copyText(line.textContent).then(
      () => say("Copied", "The iframe line is copied."),
      () =>
        say("Not copied", "The iframe line could not be copied: select it and copy it by hand."),
    );
  });
}
