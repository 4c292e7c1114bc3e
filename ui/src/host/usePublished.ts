import { useEffect, useState } from "preact/hooks";
import { call } from "./commands";
import { host } from "./host";

/**
 * A value that C++ publishes: read once with `command`, then kept current by `event`. Null until
 * the first answer.
 */
export function usePublished<T>(command: string, event: string): T | null {
  const [value, setValue] = useState<T | null>(null);
  useEffect(() => {
    const off = host().on(event, (next) => next && setValue(next));
    let live = true;
    void call<T>(command).then((first) => live && first && setValue(first));
    return () => {
      live = false;
      off();
    };
  }, [command, event]);
  return value;
}
