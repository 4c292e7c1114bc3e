import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import reindeer from "./art/reindeer.png";
import snowman from "./art/snowman.png";
import tree from "./art/tree.png";
import { type Bulb, lightBulbs, snowflakes, wirePath } from "./geometry";
import type { Random } from "./random";

/** The string of lights under the device bar; rebuilt when the bar's width changes. */
export function ChristmasLights() {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = box.current!;
    const measure = () => setWidth(Math.round(el.clientWidth));
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  const bulbs = useMemo(() => lightBulbs(width), [width]);
  return (
    <div ref={box} class="xmas-lights" aria-hidden="true">
      {width > 0 && <LightString width={width} bulbs={bulbs} />}
    </div>
  );
}

function LightString({ width, bulbs }: { width: number; bulbs: Bulb[] }) {
  return (
    <svg width={width} height={14} viewBox={`0 0 ${width} 14`}>
      <path d={wirePath(bulbs, width)} fill="none" stroke="#3a3f4d" stroke-width="1" />
      {bulbs.map((b, i) => (
        <circle
          key={i}
          class="xmas-bulb"
          cx={b.x}
          cy={b.y + 2}
          r={2.5}
          fill={b.colour}
          style={{ animationDuration: `${b.period}s`, animationDelay: `${b.delay}s` }}
        />
      ))}
    </svg>
  );
}

/** 34 snowflakes falling across the whole window. */
export function Snowfall({ random }: { random: Random }) {
  const flakes = useMemo(() => snowflakes(random), [random]);
  return (
    <div class="snowfall" aria-hidden="true">
      {flakes.map((f, i) => (
        <span
          key={i}
          class="snowflake"
          style={{
            left: `${f.left}%`,
            width: `${f.size}px`,
            height: `${f.size}px`,
            opacity: f.opacity,
            animationDuration: `${f.duration}s`,
            animationDelay: `${f.delay}s`,
          }}
        />
      ))}
    </div>
  );
}

/** The snow bank at the bottom with a snowman and a reindeer. */
export function SnowScene() {
  return (
    <div class="snow-scene" aria-hidden="true">
      <span class="snow-bank" />
      <span class="scene-sprite scene-snowman" style={{ backgroundImage: `url(${snowman})` }} />
      <span class="scene-sprite scene-reindeer" style={{ backgroundImage: `url(${reindeer})` }} />
    </div>
  );
}

/** The reindeer that sits on the navigation bar's toggle. */
export function ToggleReindeer() {
  return <span class="scene-sprite toggle-reindeer" style={{ backgroundImage: `url(${reindeer})` }} aria-hidden="true" />;
}

export function BrandTree() {
  return <img class="brand-tree" src={tree} alt="" width={18} height={24} aria-hidden="true" />;
}
