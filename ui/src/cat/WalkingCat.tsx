import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import plainSleep from "../seasonal/art/cat-sleep.png";
import plainSheet from "../seasonal/art/cat.png";
import santaSleep from "../seasonal/art/cat-santa-sleep.png";
import santaSheet from "../seasonal/art/cat-santa.png";
import witchSleep from "../seasonal/art/cat-witch-sleep.png";
import witchSheet from "../seasonal/art/cat-witch.png";
import { useReducedMotion } from "../seasonal/motion";
import type { Seasons } from "../seasonal/season";
import { CatMachine, type CatView, FRAME_WIDTH } from "./catMachine";

interface Props {
  /** The navigation bar the cat sits on, and the navigation marker of the current view. */
  bar: HTMLElement | null;
  view: string;
  seasons: Seasons;
}

const browserClock = {
  setTimeout: (fn: () => void, ms: number) => window.setTimeout(fn, ms),
  clearTimeout: (id: unknown) => window.clearTimeout(id as number),
};

/** The centre of the current view's navigation button, from the inner left edge of the bar. */
function targetIn(bar: HTMLElement, view: string): number {
  const button = bar.querySelector<HTMLElement>(`[data-nav="${view}"]`);
  if (!button) return bar.clientWidth / 2;
  const b = button.getBoundingClientRect();
  return b.left + b.width / 2 - bar.getBoundingClientRect().left - bar.clientLeft;
}

const ART = {
  plain: { sheet: plainSheet, sleeping: plainSleep },
  witch: { sheet: witchSheet, sleeping: witchSleep },
  santa: { sheet: santaSheet, sleeping: santaSleep },
};

function artFor(seasons: Seasons) {
  if (seasons.halloween) return ART.witch;
  if (seasons.christmas) return ART.santa;
  return ART.plain;
}

/** The image and offset that draw the cat's current frame: breathing is its own animated image. */
function picture(cat: CatView, seasons: Seasons): { image: string; offset: number } {
  const art = artFor(seasons);
  return cat.breathing ? { image: art.sleeping, offset: 0 } : { image: art.sheet, offset: -cat.frame * FRAME_WIDTH };
}

/** The pixel cat on the navigation bar: it sleeps over the current view's button, runs after it. */
export function WalkingCat({ bar, view, seasons }: Props) {
  const reduced = useReducedMotion();
  const machine = useRef<CatMachine | null>(null);
  const [cat, setCat] = useState<CatView | null>(null);

  useLayoutEffect(() => {
    if (!bar) return;
    const m = new CatMachine(browserClock, Math.random, setCat, targetIn(bar, view), reduced);
    machine.current = m;
    setCat(m.current);
    const resized = new ResizeObserver(() => m.resize(targetIn(bar, view)));
    resized.observe(bar);
    return () => {
      resized.disconnect();
      m.stop();
      machine.current = null;
    };
    // The machine lives as long as the bar; view and motion changes are told below.
  }, [bar]);

  useEffect(() => {
    if (bar) machine.current?.setTarget(targetIn(bar, view));
  }, [view]);

  useEffect(() => machine.current?.setReducedMotion(reduced), [reduced]);

  // Display frames only while running.
  const running = cat?.state === "run";
  useEffect(() => {
    if (!running) return;
    let last = performance.now();
    let frame = requestAnimationFrame(function tick(now) {
      machine.current?.step((now - last) / 1000);
      last = now;
      if (machine.current?.running) frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [running]);

  if (!cat) return null;
  const asleep = cat.state === "sleep";
  const { image, offset } = picture(cat, seasons);
  return (
    <div
      class="walking-cat"
      data-cat-state={cat.state}
      style={{
        transform: `translateX(${cat.x - FRAME_WIDTH / 2}px)`,
        backgroundImage: `url(${image})`,
        backgroundPosition: `${offset}px 0`,
      }}
      aria-hidden="true"
      onPointerDown={() => machine.current?.poke()}
    >
      {asleep && (
        <span class="cat-z">
          <span>z</span>
          <span>z</span>
          <span>z</span>
        </span>
      )}
    </div>
  );
}
