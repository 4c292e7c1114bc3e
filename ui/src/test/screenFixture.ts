import fixture from "../../../tests/fixtures/control-screen.json";
import type { ControlScreenState } from "../rig/controlScreen";

// What C++ tells the control screen for each case of the shared table (the C++ tests check
// the same table against the host's own decisions).
const cases = fixture.cases as unknown as { what: string; screen: ControlScreenState }[];

/** The screen of the case whose description starts with `what`. */
export function screenFixture(what: string): ControlScreenState {
  const found = cases.find((c) => c.what.startsWith(what));
  if (!found) throw new Error(`no control-screen case "${what}"`);
  return structuredClone(found.screen);
}
