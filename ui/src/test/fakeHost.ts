import { act } from "@testing-library/preact";
import type { EventHandler, StartValues } from "../host/host";
import { screenFixture } from "./screenFixture";
import { modelsFixture, vocabularyFixture } from "./vocabularyFixture";

export { screenFixture, vocabularyFixture };

export type Answer = (args: Record<string, any>) => unknown;

// Bumped by every command sent and every answer given: settle() waits until it stops moving.
let activity = 0;
// Taken before any test installs fake timers, so settling never waits on the virtual clock.
const realSetTimeout = globalThis.setTimeout.bind(globalThis);

/**
 * A stand-in for window.vorpinHost: records every command, answers the ones given (others are
 * refused as unknown, as the real host does) and lets a test push events. The start values are
 * what the application publishes with the page (window.vorpinStart).
 */
export function installFakeHost(answers: Record<string, Answer> = {}, start?: StartValues) {
  window.vorpinStart = start;
  const calls: { name: string; args: Record<string, any> }[] = [];
  const handlers = new Map<string, Set<EventHandler>>();
  const all: Record<string, Answer> = {
    rig_get_state: () => null,
    store_get: () => null,
    profile_vocabulary: () => vocabularyFixture,
    rig_models: () => modelsFixture,
    rig_screen_state: () => screenFixture("before any rig"),
    update_state: () => null,
    profile_name_row_state: () => ({ visible: false, tooltips: [null, null, null, null, null] }),
    ...answers,
  };
  window.vorpinHost = {
    invoke: async <T>(name: string, args: Record<string, unknown> = {}) => {
      calls.push({ name, args });
      activity++;
      const answer = all[name];
      try {
        if (!answer) throw new Error(`Unknown command: ${name}`);
        return (await answer(args)) as T;
      } finally {
        activity++;
      }
    },
    on: (name, handler) => {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name)!.add(handler);
      return () => handlers.get(name)!.delete(handler);
    },
  };
  return {
    calls,
    /** Names of the commands called, in order, without the start-up reads. */
    sent: (prefix = "") => calls.filter((c) => c.name.startsWith(prefix)).map((c) => c.name),
    argsOf: (name: string) => calls.filter((c) => c.name === name).map((c) => c.args),
    emit: (name: string, payload: unknown) =>
      act(() => {
        for (const h of handlers.get(name) ?? []) h(payload);
      }),
  };
}

/**
 * Lets command answers and the renders they cause run: waits whole event-loop turns until a turn
 * passes in which no command was sent and none was answered. An answer that never comes (a
 * promise a test holds) does not keep it waiting.
 */
export async function settle() {
  await act(async () => {
    let seen: number;
    do {
      seen = activity;
      await new Promise((resolve) => realSetTimeout(resolve, 0));
    } while (activity !== seen);
  });
}
