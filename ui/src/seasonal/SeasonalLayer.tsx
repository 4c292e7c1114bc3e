import { useEffect, useState } from "preact/hooks";
import { host } from "../host/host";
import gift from "./art/gift.png";
import { BatFlights, SpookyVideo } from "./Halloween";
import { Snowfall, SnowScene } from "./Christmas";
import { SESSION_BAT_MS, SESSION_GIFT_MS } from "./geometry";
import { usePageVisible, useReducedMotion } from "./motion";
import { BarHangers } from "./Ornaments";
import type { Seasons } from "./season";

interface Flourish {
  n: number;
  x: number;
  y: number;
}

/** When a session ends, a bat flutters away from the fire button, or a gift pops out of it. */
function SessionFlourish({ seasons }: { seasons: Seasons }) {
  const [flourish, setFlourish] = useState<Flourish | null>(null);
  const ms = seasons.halloween ? SESSION_BAT_MS : SESSION_GIFT_MS;
  useEffect(() => {
    let timer = 0;
    let n = 0;
    const off = host().on("support:session_end", () => {
      const fire = document.querySelector(".fire-btn, .fire-stop")?.getBoundingClientRect();
      if (!fire) return;
      window.clearTimeout(timer);
      setFlourish({ n: ++n, x: fire.left + fire.width / 2, y: fire.top + fire.height / 2 });
      timer = window.setTimeout(() => setFlourish(null), ms);
    });
    return () => {
      off();
      window.clearTimeout(timer);
    };
  }, [ms]);
  if (!flourish) return null;
  const style = { left: `${flourish.x}px`, top: `${flourish.y}px`, animationDuration: `${ms}ms` };
  return seasons.halloween ? (
    <span key={flourish.n} class="session-bat" style={style} aria-hidden="true">
      🦇
    </span>
  ) : (
    <img key={flourish.n} class="session-gift" src={gift} alt="" style={style} aria-hidden="true" />
  );
}

/** The seasons' decorations over the whole window; with reduced motion nothing moves. */
export function SeasonalLayer({ seasons }: { seasons: Seasons }) {
  const reduced = useReducedMotion();
  const visible = usePageVisible();
  if (!seasons.halloween && !seasons.christmas) return null;
  return (
    <div class="seasonal-layer">
      <BarHangers seasons={seasons} />
      {seasons.halloween && !reduced && visible && <BatFlights random={Math.random} />}
      {seasons.halloween && !reduced && <SpookyVideo />}
      {seasons.christmas && <SnowScene />}
      {seasons.christmas && !reduced && <Snowfall random={Math.random} />}
      {!reduced && <SessionFlourish seasons={seasons} />}
    </div>
  );
}
