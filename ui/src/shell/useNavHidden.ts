import { useLayoutEffect, useState } from "preact/hooks";
import { startValues } from "../host/host";
import { storeSet } from "../host/commands";

const NAV_HIDDEN_KEY = "switch2_nav_hidden";

/**
 * The bottom bar's hidden flag, kept across runs and marked on the page as "nav-hidden". It
 * starts from the stored value that the application publishes with the page, so a hidden bar
 * never shows (or takes focus) while the page starts.
 */
export function useNavHidden(): [boolean, () => void] {
  const [hidden, setHidden] = useState(() => startValues().navHidden === true);
  useLayoutEffect(() => {
    document.documentElement.classList.toggle("nav-hidden", hidden);
  }, [hidden]);
  const toggle = () =>
    setHidden((was) => {
      storeSet(NAV_HIDDEN_KEY, was ? "0" : "1");
      return !was;
    });
  return [hidden, toggle];
}
