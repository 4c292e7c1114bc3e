import { render } from "@testing-library/preact";
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { installFakeHost, settle } from "../../../test/fakeHost";

// Where the engine has raw pointer updates, a drag takes its moves from them, once each: the
// frame-aligned pointermove that follows must not send the same move again.

const state = {
  revision: 1,
  collapsed: false,
  disabled: false,
  locked: false,
  lockTitle: "Lock curve shape",
  unit: "°F",
  points: [
    { tempF: 400, timeSecs: 0 },
    { tempF: 450, timeSecs: 15 },
  ],
  rows: [],
  selected: 0,
  violationText: null,
  canAdd: true,
  addTitle: null,
  canInsert: true,
  canApply: true,
  applyTitle: null,
  settledSpan: 15,
  settleTarget: 15,
  axis: { minTempF: 250, maxTempF: 650, maxSpan: 90 },
};

// jsdom has no pointer events: without these handler slots Preact would listen for "PointerDown".
const SLOTS = ["onpointerdown", "onpointermove", "onpointerup", "onpointercancel"];
beforeAll(() => SLOTS.forEach((slot) => Object.defineProperty(Element.prototype, slot, { value: null, configurable: true })));
afterAll(() => SLOTS.forEach((slot) => delete (Element.prototype as unknown as Record<string, unknown>)[slot]));

afterEach(() => {
  delete (window as { onpointerrawupdate?: unknown }).onpointerrawupdate;
  vi.resetModules();
});

// jsdom has no PointerEvent: a mouse event of the pointer's type carries the same fields.
function pointer(target: Element, type: string, clientX: number, clientY: number) {
  target.dispatchEvent(Object.assign(new MouseEvent(type, { bubbles: true, clientX, clientY }), { pointerId: 1 }));
}

async function dragLastPoint(raw: boolean) {
  if (raw) (window as { onpointerrawupdate?: unknown }).onpointerrawupdate = null;
  vi.resetModules();
  const { DeviceCurveEditor } = await import("./DeviceCurveEditor");
  const host = installFakeHost({
    curve_editor_start: () => state,
    curve_editor_select: () => null,
    curve_editor_drag: () => null,
  });
  render(<DeviceCurveEditor />);
  await settle();
  const svg = document.querySelector(".dcg-canvas")!;
  // The chart box is drawn 1:1 in chart units; the last point (15 s of 15, 450 °F) is at (310, 84).
  svg.getBoundingClientRect = () => new DOMRect(0, 0, 320, 168);
  pointer(svg, "pointerdown", 310, 84);
  if (raw) pointer(svg, "pointerrawupdate", 250, 60);
  pointer(svg, "pointermove", 250, 60);
  await settle();
  return host.argsOf("curve_editor_drag");
}

describe("drag moves", () => {
  test.each([
    ["raw updates", true],
    ["pointermove only", false],
  ])("with %s, one move sends one drag request", async (_name, raw) => {
    const sent = await dragLastPoint(raw);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ index: 1, stretch: false });
    expect(sent[0].time).toBeCloseTo(12, 5);
  });
});
