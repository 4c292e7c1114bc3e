import type { ComponentChildren } from "preact";
import { useEffect, useId, useLayoutEffect, useRef, useState } from "preact/hooks";
import { isModalOpen } from "./Dialog";
import { CloseIcon } from "./icons";

interface Props {
  title: string;
  onClose: () => void;
  /** The bar's icon group: the sheet's left edge lines up with it. */
  anchor: HTMLElement | null;
  children?: ComponentChildren;
}

const MAX_WIDTH = 380;
const EDGE = 16;
const DOCK_QUERY = "(max-width: 600px)";

interface Placement {
  left: number;
  top: number;
  width: number;
}

function place(anchor: HTMLElement | null): Placement {
  const width = Math.min(MAX_WIDTH, window.innerWidth - 2 * EDGE);
  const anchorBox = anchor?.getBoundingClientRect();
  const bar = anchor?.closest("[data-device-bar]")?.getBoundingClientRect();
  const left = Math.max(EDGE, Math.min(anchorBox?.left ?? EDGE, window.innerWidth - EDGE - width));
  return { left, top: (bar?.bottom ?? anchorBox?.bottom ?? 0) + 8, width };
}

/** Presses on these never close a sheet: its own toggles, and anything inside a modal dialog. */
function pressKeepsSheet(target: Element): boolean {
  return !!target.closest("[data-sheet-toggle], .dialog-overlay");
}

/**
 * A popover panel under the device bar, docked to the bottom edge in narrow windows. Closes on
 * Escape (a modal dialog over it takes Escape first) and on a press anywhere outside it.
 */
export function Sheet({ title, onClose, anchor, children }: Props) {
  const panel = useRef<HTMLElement>(null);
  const titleId = useId();
  const [placement, setPlacement] = useState<Placement>(() => place(anchor));
  const [docked, setDocked] = useState(() => window.matchMedia(DOCK_QUERY).matches);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useLayoutEffect(() => {
    const update = () => {
      setPlacement(place(anchor));
      setDocked(window.matchMedia(DOCK_QUERY).matches);
    };
    update();
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, [anchor]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !isModalOpen()) closeRef.current();
    };
    const onPress = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (!target || panel.current?.contains(target) || pressKeepsSheet(target)) return;
      closeRef.current();
    };
    document.addEventListener("keydown", onKey);
    document.addEventListener("pointerdown", onPress, true);
    return () => {
      document.removeEventListener("keydown", onKey);
      document.removeEventListener("pointerdown", onPress, true);
    };
  }, []);

  const style = docked ? undefined : { left: placement.left, top: placement.top, width: placement.width };
  return (
    <>
      {docked && <div class="sheet-backdrop" aria-hidden="true" />}
      <section ref={panel} class={`sheet${docked ? " docked" : ""}`} style={style} role="dialog" aria-labelledby={titleId}>
        <header class="sheet-head">
          <h2 id={titleId}>{title}</h2>
          <button type="button" class="icon-btn" aria-label={`Close ${title.toLowerCase()}`} onClick={onClose}>
            <CloseIcon />
          </button>
        </header>
        <div class="sheet-body">{children}</div>
      </section>
    </>
  );
}
