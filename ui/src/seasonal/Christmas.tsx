import { useMemo, useRef } from "preact/hooks";
import reindeer from "./art/reindeer.png";
import snowman from "./art/snowman.png";
import tree from "./art/tree.png";
import { type Bulb, lightBulbs, sceneFrame, snowflakes, twinkleOpacity, wirePath } from "./geometry";
import type { Random } from "./random";
import { drawSnow, SNOW_TICK_MS } from "./snow";
import { restyle, useSlowMotion, useTicks } from "./ticker";

/** The string of lights under a device bar width px wide; rebuilt when the width changes. */
export function ChristmasLights({ width }: { width: number }) {
  const bulbs = useMemo(() => lightBulbs(width), [width]);
  return (
    <div class="xmas-lights" aria-hidden="true">
      {width > 0 && <LightString width={width} bulbs={bulbs} />}
    </div>
  );
}

function LightString({ width, bulbs }: { width: number; bulbs: Bulb[] }) {
  const circles = useRef<(SVGCircleElement | null)[]>([]);
  useSlowMotion((now) =>
    bulbs.forEach((b, i) => restyle(circles.current[i], "opacity", String(twinkleOpacity(b, now / 1000)))),
  );
  return (
    <svg width={width} height={14} viewBox={`0 0 ${width} 14`}>
      <path d={wirePath(bulbs, width)} fill="none" stroke="#3a3f4d" stroke-width="1" />
      {bulbs.map((b, i) => (
        <circle
          key={i}
          ref={(el) => {
            circles.current[i] = el;
          }}
          class="xmas-bulb"
          cx={b.x}
          cy={b.y + 2}
          r={2.5}
          fill={b.colour}
        />
      ))}
    </svg>
  );
}

/** 34 snowflakes falling across the whole window, continuously, drawn on one canvas. */
export function Snowfall({ random }: { random: Random }) {
  const flakes = useMemo(() => snowflakes(random), [random]);
  const canvas = useRef<HTMLCanvasElement>(null);
  useTicks(SNOW_TICK_MS, (now) => {
    const el = canvas.current;
    const context = el?.getContext("2d");
    if (!el || !context) return;
    if (el.width !== window.innerWidth || el.height !== window.innerHeight) {
      el.width = window.innerWidth;
      el.height = window.innerHeight;
    }
    drawSnow(context, flakes, now);
  });
  return <canvas ref={canvas} class="snowfall" data-flakes={flakes.length} aria-hidden="true" />;
}

/** A two-frame pixel loop of the little scenes, drawn on the shared slow ticks. */
function SceneSprite({ image, class: name, frameWidth }: { image: string; class: string; frameWidth: number }) {
  const el = useRef<HTMLSpanElement>(null);
  useSlowMotion((now) => restyle(el.current, "backgroundPosition", `${-sceneFrame(now) * frameWidth}px 0px`));
  return <span ref={el} class={`scene-sprite ${name}`} style={{ backgroundImage: `url(${image})` }} aria-hidden="true" />;
}

/** The snow bank at the bottom with a snowman and a reindeer. */
export function SnowScene() {
  return (
    <div class="snow-scene" aria-hidden="true">
      <span class="snow-bank" />
      <SceneSprite image={snowman} class="scene-snowman" frameWidth={20} />
      <SceneSprite image={reindeer} class="scene-reindeer" frameWidth={28} />
    </div>
  );
}

/** The reindeer that sits on the navigation bar's toggle. */
export function ToggleReindeer() {
  return <SceneSprite image={reindeer} class="toggle-reindeer" frameWidth={28} />;
}

export function BrandTree() {
  return <img class="brand-tree" src={tree} alt="" width={18} height={24} aria-hidden="true" />;
}
