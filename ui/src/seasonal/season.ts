// Which seasonal decorations show: C++ decides them once for the run (from the local date, or
// the desktop's --season option) and hands them to the page with its start values.

import { startValues } from "../host/host";

export interface Seasons {
  halloween: boolean;
  christmas: boolean;
}

let fixed: Seasons | null = null;

/** The seasons of this run, with the page marked "hw" and "xm". */
export function currentSeasons(): Seasons {
  if (!fixed) {
    const start = startValues().seasons;
    fixed = { halloween: start?.halloween === true, christmas: start?.christmas === true };
    document.documentElement.classList.toggle("hw", fixed.halloween);
    document.documentElement.classList.toggle("xm", fixed.christmas);
  }
  return fixed;
}
