import { BrandTree, ChristmasLights, ToggleReindeer } from "./Christmas";
import { Pumpkins, Spider } from "./Halloween";
import type { Seasons } from "./season";

/** What the seasons add to the device bar: the tree before the brand, "🎃" after it, the lights
 * and the spider under it. */
export function BarOrnaments(seasons: Seasons) {
  return {
    brandBefore: seasons.christmas ? <BrandTree /> : undefined,
    brandAfter: seasons.halloween ? <span class="brand-pumpkin"> 🎃</span> : undefined,
    children: (
      <>
        {seasons.christmas && <ChristmasLights />}
        {seasons.halloween && <Spider />}
      </>
    ),
  };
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
