// On touch-first devices the on-screen keyboard takes part of the window while a text field is
// focused; the page is marked so its layout can make room. Desktop pointers never get this.

const MARKS: [string, string][] = [
  ["kb-portrait", "(orientation: portrait)"],
  ["kb-stack", "(orientation: portrait) and (min-height: 560px)"],
  ["kb-stack-short", "(orientation: portrait) and (min-height: 560px) and (max-height: 639px)"],
  ["kb-tablet", "(min-width: 601px) and (max-width: 900px) and (min-height: 821px)"],
];
const ALL = ["kb-open", ...MARKS.map(([name]) => name)];

function isTextField(el: EventTarget | null): el is HTMLElement {
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !["range", "checkbox", "radio", "button", "submit"].includes(el.type);
}

function mark() {
  const root = document.documentElement;
  root.classList.add("kb-open");
  for (const [name, query] of MARKS) root.classList.toggle(name, window.matchMedia(query).matches);
  root.style.setProperty("--kb-h", `${window.innerHeight}px`);
}

function unmark() {
  document.documentElement.classList.remove(...ALL);
}

export function installKeyboardMarks(): void {
  if (!window.matchMedia("(pointer: coarse)").matches) return;
  document.addEventListener("focusin", (e) => isTextField(e.target) && mark());
  document.addEventListener("focusout", (e) => {
    if (isTextField(e.target) && !isTextField(e.relatedTarget)) unmark();
  });
  window.matchMedia("(orientation: portrait)").addEventListener("change", () => {
    unmark();
    if (isTextField(document.activeElement)) document.activeElement.blur();
  });
}
