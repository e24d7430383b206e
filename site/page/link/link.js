// Copy link: copies an address that holds the page as the reader has it:
// the edit the terminal runs, the input typed so far and the step shown,
// packed into its `#run=` part (core/link.js). Nothing leaves the machine:
// the link is the data. The part knows nothing of the others: page.js
// gives it what the page holds now (state) and the page's copy (copyText),
// and opens a link the page was opened at with the other parts' APIs,
// telling the reader here what it did (say, ask).
//
// Events, on the object createLink returns (an EventTarget):
//   "link-copied"  a link was copied (detail {href, ok}: ok false when
//                  the clipboard refused it, and the link is shown instead)
//
// forget() takes back what Copy link said (page.js, once the run or the
// code has changed: the link copied was of the page as it was).
import { encodeLink } from "../core/link.js";

/**
 * @typedef {EventTarget & {
 *   href(held?: {code?: string|null, input?: string[], step?: number|null}): Promise<string>,
 *   copy(where?: "run"|"step"): Promise<void>,
 *   say(text: string, error?: boolean): void, forget(): void,
 *   ask(text: string, label: string, onUse: () => void): void,
 * }} LinkApi
 */

/**
 * Makes the Copy link buttons (link/markup.js).
 * @param {{state: () => {code: string|null, input: string[], step: number|null},
 *   copy: (text: string) => Promise<void>}} options  state: what the page
 *   holds now; copy: the page's copy (guide/copy.js's copyText)
 * @returns {LinkApi}
 */
export function createLink({ state, copy }) {
  const api = new EventTarget();
  const emit = (type, detail) => api.dispatchEvent(new CustomEvent(type, { detail }));
  const $ = (id) => document.getElementById(id);
  const places = ["run", "step"].filter((where) => $(`link-copy-${where}`));
  const timers = new Map();
  const saying = new Map(); // each place's message about to be said
  const copied = new Set(); // the places whose message is Copy link's

  // The link: the address of the page itself, without its query (?input=
  // is in the link's input) or its hash, and the state (the page's now, or
  // the one given) in its #run=.
  async function href(held = state()) {
    return location.href.replace(/[?#].*$/, "") + (await encodeLink(held));
  }

  function what({ code, input, step }) {
    const held = [];
    if (code !== null) held.push("your edit");
    const lines = input.length;
    held.push(lines ? `${lines} ${lines === 1 ? "line" : "lines"} of input` : "no input");
    if (step !== null) held.push(`step ${step + 1}`);
    return held.length > 1 ? `${held.slice(0, -1).join(", ")} and ${held.at(-1)}` : held[0];
  }

  function tell(where, text, { error = false, link = null } = {}) {
    const status = $(`link-status-${where}`);
    status.textContent = "";
    status.classList.toggle("error", error);
    copied.delete(where);
    clearTimeout(saying.get(where));
    // The same message twice in a row is said again.
    saying.set(
      where,
      setTimeout(() => {
        status.textContent = text;
        if (link) {
          const a = document.createElement("a");
          a.href = link;
          a.textContent = "the link";
          status.append(" ", a, ".");
        }
      }, 50),
    );
  }

  async function copyLink(where = "run") {
    const now = state();
    const address = await href(now);
    const button = $(`link-copy-${where}`);
    let ok = true;
    try {
      await copy(address);
    } catch {
      ok = false;
    }
    if (ok) {
      tell(where, `Link copied: the page with ${what(now)}.`);
      button.textContent = "Copied";
      clearTimeout(timers.get(button));
      timers.set(
        button,
        setTimeout(() => {
          button.textContent = "Copy link";
        }, 2500),
      );
    } else {
      tell(where, "The link could not be copied: copy it by hand from", {
        error: true,
        link: address,
      });
    }
    copied.add(where);
    button.focus();
    emit("link-copied", { href: address, ok });
  }

  function forget() {
    for (const where of copied) {
      clearTimeout(saying.get(where));
      const status = $(`link-status-${where}`);
      status.textContent = "";
      status.classList.remove("error");
      const button = $(`link-copy-${where}`);
      clearTimeout(timers.get(button));
      button.textContent = "Copy link";
    }
    copied.clear();
  }

  // What opening a link did, under the terminal.
  function say(text, error = false) {
    tell("run", text, { error });
  }

  // A question about the link, with the button that agrees to it.
  function ask(text, label, onUse) {
    const bar = $("link-bar-run");
    const note = document.createElement("p");
    note.className = "link-note";
    note.id = "link-note";
    const use = document.createElement("button");
    use.type = "button";
    use.textContent = label;
    use.addEventListener("click", () => {
      note.remove();
      onUse();
    });
    note.append(text, use);
    bar.after(note);
  }

  for (const where of places) {
    $(`link-copy-${where}`).addEventListener("click", () => copyLink(where));
    $(`link-bar-${where}`).hidden = false;
  }
  Object.assign(api, { href, copy: copyLink, say, ask, forget });
  return api;
}
