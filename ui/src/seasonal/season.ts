// Which seasonal decorations show: fixed for the run from the local date, unless the page
// address forces a season on or off ("?halloween=1", "?christmas=0"; the desktop's --season
// option sets them).

export interface Seasons {
  halloween: boolean;
  christmas: boolean;
}

function forced(params: URLSearchParams, name: string): boolean | null {
  const value = params.get(name);
  return value === "1" ? true : value === "0" ? false : null;
}

/** Halloween is October and 1 November; Christmas is 1 to 26 December (local date). */
export function seasonsFor(date: Date, search = ""): Seasons {
  const month = date.getMonth() + 1;
  const day = date.getDate();
  const params = new URLSearchParams(search);
  return {
    halloween: forced(params, "halloween") ?? (month === 10 || (month === 11 && day === 1)),
    christmas: forced(params, "christmas") ?? (month === 12 && day <= 26),
  };
}

let fixed: Seasons | null = null;

/** The seasons of this run, computed once, with the page marked "hw" and "xm". */
export function currentSeasons(): Seasons {
  if (!fixed) {
    fixed = seasonsFor(new Date(), window.location.search);
    document.documentElement.classList.toggle("hw", fixed.halloween);
    document.documentElement.classList.toggle("xm", fixed.christmas);
  }
  return fixed;
}
