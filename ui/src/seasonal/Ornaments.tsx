import { useLayoutEffect, useState } from "preact/hooks";
import { BrandTree, ChristmasLights, ToggleReindeer } from "./Christmas";
import { Pumpkins, Spider } from "./Halloween";
import type { Seasons } from "./season";

/** What the seasons add to the device bar's brand: the tree before it, "🎃" after it. */
export function BarOrnaments(seasons: Seasons) {
  return {
    brandBefore: seasons.christmas ? <BrandTree /> : undefined,
    brandAfter: seasons.halloween ? <span class="brand-pumpkin"> 🎃</span> : undefined,
  };
}

/** The device bar's lower edge and width, followed as the bar changes size. */
function useDeviceBarBox(): { bottom: number; width: number } | null {
  const [box, setBox] = useState<{ bottom: number; width: number } | null>(null);
  useLayoutEffect(() => {
    const bar = document.querySelector<HTMLElement>("[data-device-bar]");
    if (!bar) return;
    const measure = () => setBox({ bottom: Math.round(bar.getBoundingClientRect().bottom), width: bar.clientWidth });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(bar);
    return () => observer.disconnect();
  }, []);
  return box;
}

/** What hangs under the device bar: the lights and the spider. They are drawn over the window, not
 * inside the bar: the bar blurs what is behind it, and every change inside it made the compositor
 * redo that blur (a third more CPU per twinkle where the window is composited in software). */
export function BarHangers({ seasons }: { seasons: Seasons }) {
  const box = useDeviceBarBox();
  if (!box) return null;
  return (
    <div class="bar-hangers" style={{ top: `${box.bottom}px`, width: `${box.width}px` }}>
      {seasons.christmas && <ChristmasLights width={box.width} />}
      {seasons.halloween && <Spider />}
    </div>
  );
}

/** What the seasons put on the navigation bar (its snow is in the style sheet). */
export function NavOrnaments({ seasons }: { seasons: Seasons }) {
  return (
    <>
      {seasons.halloween && <Pumpkins />}
      {seasons.christmas && <ToggleReindeer />}
    </>
  );
}
