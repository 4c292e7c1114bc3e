import type { ComponentChildren } from "preact";
import { useEffect, useId, useRef } from "preact/hooks";

interface Props {
  open: boolean;
  title: string;
  /** Drawn before the title text. */
  titleIcon?: ComponentChildren;
  /** Absent while the dialog must not be closed. */
  onClose?: () => void;
  /** Presses on the dimmed overlay do not close it. */
  keepBackdrop?: boolean;
  actions?: ComponentChildren;
  stackActions?: boolean;
  class?: string;
  children?: ComponentChildren;
}

const FOCUSABLE = [
  "button:not([disabled])",
  "input:not([disabled])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "a[href]",
  "[tabindex]",
].join(",");

function focusables(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.getAttribute("tabindex") !== "-1",
  );
}

// Open dialogs, innermost last: only the innermost one answers the keyboard.
const openDialogs: HTMLElement[] = [];

function cycleFocus(panel: HTMLElement, event: KeyboardEvent) {
  event.preventDefault();
  const items = focusables(panel);
  if (items.length === 0) return;
  const active = document.activeElement as HTMLElement | null;
  const at = active ? items.indexOf(active) : -1;
  if (!active || !panel.contains(active)) {
    items[0].focus();
  } else if (event.shiftKey) {
    items[at <= 0 ? items.length - 1 : at - 1].focus();
  } else {
    items[at < 0 || at === items.length - 1 ? 0 : at + 1].focus();
  }
}

/** A modal dialog: traps Tab, closes on Escape and on the overlay, gives focus back on closing. */
export function Dialog(props: Props) {
  if (!props.open) return null;
  return <OpenDialog {...props} />;
}

function OpenDialog({ title, titleIcon, onClose, keepBackdrop, actions, stackActions, children, ...rest }: Props) {
  const panel = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    const el = panel.current!;
    const returnTo = document.activeElement as HTMLElement | null;
    openDialogs.push(el);
    el.focus({ preventScroll: true });
    const onKey = (event: KeyboardEvent) => {
      if (openDialogs[openDialogs.length - 1] !== el) return;
      if (event.key === "Escape" && closeRef.current) {
        event.preventDefault();
        closeRef.current();
      } else if (event.key === "Tab") {
        cycleFocus(el, event);
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      openDialogs.splice(openDialogs.indexOf(el), 1);
      if (returnTo?.isConnected) returnTo.focus({ preventScroll: true });
    };
  }, []);

  const onOverlayPress = (event: PointerEvent) => {
    if (event.target === event.currentTarget && onClose && !keepBackdrop) onClose();
  };

  return (
    <div class="dialog-overlay" data-nosnippet onPointerDown={onOverlayPress}>
      <div
        ref={panel}
        class={`dialog ${rest.class ?? ""}`}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
      >
        <h2 id={titleId} class="dialog-title">
          {titleIcon}
          {title}
        </h2>
        <div class="dialog-body">{children}</div>
        {actions && <div class={`dialog-actions${stackActions ? " stacked" : ""}`}>{actions}</div>}
      </div>
    </div>
  );
}

/** True while a modal dialog is open anywhere on the page. */
export function isModalOpen(): boolean {
  return openDialogs.length > 0;
}
