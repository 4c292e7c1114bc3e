import { useEffect, useState } from "preact/hooks";
import { storeGet, storeSet } from "../host/commands";

const NAV_HIDDEN_KEY = "switch2_nav_hidden";

/** The bottom bar's hidden flag, kept across runs and marked on the page as "nav-hidden". */
export function useNavHidden(): [boolean, () => void] {
  const [hidden, setHidden] = useState(false);
  useEffect(() => {
    void storeGet(NAV_HIDDEN_KEY).then((value) => value === "1" && setHidden(true));
  }, []);
  useEffect(() => {
    document.documentElement.classList.toggle("nav-hidden", hidden);
  }, [hidden]);
  const toggle = () =>
    setHidden((was) => {
      storeSet(NAV_HIDDEN_KEY, was ? "0" : "1");
      return !was;
    });
  return [hidden, toggle];
}
