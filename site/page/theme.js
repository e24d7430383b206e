// The page's theme. Bundled into assets/theme.js, loaded in the head, as a
// classic script, so that the theme the reader chose is set
// before the page is first drawn: data-theme="light" or "dark" on <html>,
// or none for the system's (prefers-color-scheme, which site.css follows).
// It also marks <html> with the class "js", for what the page shows only
// where scripts run. The switch waits for the page to be read.
const root = document.documentElement;
const KEY = "site-theme";
root.classList.add("js");
// A page opened with ?embed (a program's page in a course page's frame) is
// marked "embed", and "embed-step" with ?embed=step, before it is drawn:
// site.css lays it out as the terminal and the code alone (page.js does the
// rest).
const embed = new URLSearchParams(location.search).get("embed");
if (embed !== null) root.classList.add("embed");
if (embed === "step") root.classList.add("embed-step");

function stored() {
  try {
    return localStorage.getItem(KEY);
  } catch {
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
      } catch {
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

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", themeSwitch);
else themeSwitch();
