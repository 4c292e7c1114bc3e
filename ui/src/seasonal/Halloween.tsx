import { useEffect, useRef, useState } from "preact/hooks";
import pumpkin from "./art/pumpkin.png";
import spider from "./art/spider.png";
import { BAT_FLIGHT_MS, batFlight, type BatFlight, batOffset, batWait, spiderPose } from "./geometry";
import type { Random } from "./random";
import { FAST_TICK_MS, restyle, useSlowMotion, useTicks } from "./ticker";

/** Three small pumpkins on the navigation bar. */
export function Pumpkins() {
  return (
    <span class="nav-pumpkins" aria-hidden="true">
      {[0, 1, 2].map((i) => (
        <img key={i} src={pumpkin} alt="" width={i === 1 ? 20 : 15} height={i === 1 ? 16 : 12} />
      ))}
    </span>
  );
}

/** A bat across the window now and then: the first after 6 to 12 s, then every 40 to 90 s. */
export function BatFlights({ random }: { random: Random }) {
  const [flight, setFlight] = useState<(BatFlight & { n: number; start: number }) | null>(null);
  useEffect(() => {
    let timer = 0;
    let n = 0;
    const wait = (first: boolean) => {
      timer = window.setTimeout(() => {
        setFlight({ ...batFlight(random), n: ++n, start: performance.now() });
        timer = window.setTimeout(() => {
          setFlight(null);
          wait(false);
        }, BAT_FLIGHT_MS);
      }, batWait(random, first));
    };
    wait(true);
    return () => window.clearTimeout(timer);
  }, [random]);
  const bat = useRef<HTMLSpanElement>(null);
  useTicks(flight ? FAST_TICK_MS : null, (now) => {
    if (!flight || !bat.current) return;
    const { x, y } = batOffset(Math.min(1, (now - flight.start) / BAT_FLIGHT_MS), window.innerWidth, flight.leftToRight);
    bat.current.style.transform = `translate(${Math.round(x)}px, ${Math.round(y)}px)`;
  });
  if (!flight) return null;
  return (
    <span key={flight.n} ref={bat} class="bat-flight" style={{ top: `${flight.top}px` }} aria-hidden="true">
      🦇
    </span>
  );
}

/** The spider hanging under the device bar at its right end, dropping and swaying on its thread
 * in a slow loop. */
export function Spider() {
  const hanging = useRef<HTMLSpanElement>(null);
  useSlowMotion((now) => {
    const { y, angle } = spiderPose(now / 1000);
    restyle(hanging.current, "transform", `translateY(${y}px) rotate(${angle}deg)`);
  });
  return (
    <span class="spider" aria-hidden="true">
      <span ref={hanging} class="spider-hanging">
        <span class="spider-thread" />
        <img src={spider} alt="" width={20} height={14} />
      </span>
    </span>
  );
}

/** Plays the skeleton clip once per "vorpin:spooky" window event; removed when it ends or fails. */
export function SpookyVideo() {
  const [plays, setPlays] = useState(0);
  const [showing, setShowing] = useState(false);
  useEffect(() => {
    const onSpooky = () => {
      setPlays((p) => p + 1);
      setShowing(true);
    };
    window.addEventListener("vorpin:spooky", onSpooky);
    return () => window.removeEventListener("vorpin:spooky", onSpooky);
  }, []);
  if (!showing) return null;
  const done = () => setShowing(false);
  return (
    <video
      key={plays}
      class="spooky-video"
      src="./spooky.webm"
      muted
      autoplay
      playsInline
      aria-hidden="true"
      onEnded={done}
      onError={done}
    />
  );
}
