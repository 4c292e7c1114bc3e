import type { JSX } from "preact";

// Numeric and code fields select their whole content on focus, so typing replaces it. Some
// platforms drop the first selection, so it is made again on the next frame and after 50 ms,
// and the mouse release that ends the focusing click must not put the caret down. Once the text
// has changed the user is typing: selecting again would make the next key replace what was typed.

const awaitingMouseUp = new WeakSet<EventTarget>();

export function selectOnFocus(event: JSX.TargetedFocusEvent<HTMLInputElement>): void {
  const input = event.currentTarget;
  const focusedText = input.value;
  const select = () => {
    if (input.ownerDocument.activeElement === input && input.value === focusedText) input.select();
  };
  select();
  requestAnimationFrame(select);
  setTimeout(select, 50);
  awaitingMouseUp.add(input);
}

export function keepSelectionOnMouseUp(event: JSX.TargetedMouseEvent<HTMLInputElement>): void {
  if (event.button !== 0 || !awaitingMouseUp.has(event.currentTarget)) return;
  awaitingMouseUp.delete(event.currentTarget);
  event.preventDefault();
}

/** Leaves the field on Enter, which commits it. */
export function blurOnEnter(event: JSX.TargetedKeyboardEvent<HTMLInputElement>): void {
  if (event.key === "Enter") event.currentTarget.blur();
}
