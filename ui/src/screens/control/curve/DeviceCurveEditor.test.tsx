import { fireEvent, render, screen } from "@testing-library/preact";
import { afterAll, afterEach, beforeAll, describe, expect, test, vi } from "vitest";
import { installFakeHost, settle } from "../../../test/fakeHost";
import type { CurveEditorState, CurveRow } from "./curveEditorState";
import { DeviceCurveEditor } from "./DeviceCurveEditor";

// The panel draws the state the application keeps and sends every action back to it.

function row(label: string, extra: Partial<CurveRow> = {}): CurveRow {
  return {
    label,
    tempText: label.split("°")[0],
    timeText: "0",
    warn: false,
    locked: false,
    canRemove: true,
    timeEditable: true,
    ...extra,
  };
}

let revision = 1;
function editorState(extra: Partial<CurveEditorState> = {}): CurveEditorState {
  return {
    revision: revision++,
    collapsed: false,
    disabled: false,
    locked: false,
    lockTitle: "Lock curve shape",
    unit: "°F",
    points: [
      { tempF: 400, timeSecs: 0 },
      { tempF: 450, timeSecs: 15 },
    ],
    rows: [row("400°F @ Start", { canRemove: false }), row("450°F @ 15s", { timeText: "15", canRemove: false })],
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
    ...extra,
  };
}

async function open(first: CurveEditorState) {
  const answers: Record<string, () => unknown> = {};
  for (const name of [
    "curve_editor_toggle_collapsed",
    "curve_editor_select",
    "curve_editor_add_point",
    "curve_editor_remove_point",
    "curve_editor_type_temp",
    "curve_editor_type_time",
    "curve_editor_toggle_lock",
  ])
    answers[name] = () => null;
  const host = installFakeHost({ curve_editor_start: () => first, curve_editor_apply: () => true, ...answers });
  render(<DeviceCurveEditor />);
  await settle();
  return host;
}

const panel = () => document.querySelector(".device-curve-panel")!;

describe("curve editor panel", () => {
  test("starts collapsed with only its header, and asks to expand", async () => {
    const host = await open(editorState({ collapsed: true }));
    expect(panel().classList.contains("device-curve-collapsed")).toBe(true);
    const header = screen.getByRole("button", { name: "Custom curve" });
    expect(header.getAttribute("aria-expanded")).toBe("false");
    expect(document.querySelector(".dcg-canvas")).toBeNull();
    fireEvent.click(header);
    await settle();
    expect(host.sent("curve_editor_")).toEqual(["curve_editor_start", "curve_editor_toggle_collapsed"]);
  });

  test("draws the default curve with its span, rows and actions", async () => {
    await open(editorState());
    expect(screen.getByText("Plot max: 15s")).toBeTruthy();
    expect(document.querySelector(".dcg-line")!.getAttribute("d")).toBe("M10.00,102.00 L310.00,84.00");
    expect(document.querySelector(".dcg-area")!.getAttribute("fill")).toBe("url(#dcgFill)");
    expect(document.querySelectorAll(".dcg-grid")).toHaveLength(12);
    const nodes = [...document.querySelectorAll(".dcg-node")];
    expect(nodes.map((n) => n.getAttribute("r"))).toEqual(["7", "6"]);
    expect(nodes[0].classList.contains("dcg-node-sel")).toBe(true);
    expect(document.querySelector(".dcg-node-halo")!.getAttribute("r")).toBe("13");
    expect(screen.getByRole("button", { name: "1 400°F @ Start" }).getAttribute("aria-pressed")).toBe("true");
    expect(screen.getByRole("button", { name: "2 450°F @ 15s" })).toBeTruthy();
    expect(screen.getByRole("textbox", { name: "Temp (°F)" })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Lock curve shape" }).getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByRole("button", { name: "Remove point" }).hasAttribute("disabled")).toBe(true);
    expect(screen.getByRole("button", { name: "+ Add point" }).hasAttribute("disabled")).toBe(false);
    expect(screen.getByRole("button", { name: "Apply to device" }).hasAttribute("disabled")).toBe(false);
    expect(document.querySelector(".dcr-violation-msg")).toBeNull();
  });

  test("a too steep segment shows its warning and blocks applying", async () => {
    const text = "Transition too fast — the device can only heat 10°F/s and cool 3°F/s.";
    await open(
      editorState({
        rows: [row("400°F @ Start", { warn: true }), row("500°F @ 9s", { warn: true })],
        violationText: text,
        canApply: false,
        applyTitle: "Fix rate violations before applying",
      }),
    );
    expect(screen.getByRole("alert").textContent).toBe(text);
    const apply = screen.getByRole("button", { name: "Apply to device" });
    expect(apply.hasAttribute("disabled")).toBe(true);
    expect(apply.getAttribute("title")).toBe("Fix rate violations before applying");
    expect(document.querySelectorAll(".dcg-item-warn")).toHaveLength(2);
    expect(document.querySelectorAll(".dcg-node-warn")).toHaveLength(2);
  });

  test("a locked shape marks its points and offers no remove or add", async () => {
    await open(
      editorState({
        locked: true,
        lockTitle: "Curve shape locked: tap to unlock",
        selected: 1,
        rows: [row("400°F @ Start"), row("450°F @ 15s", { locked: true, timeText: "15" })],
        canAdd: false,
        addTitle: "Unlock the curve shape to add points",
      }),
    );
    const toggle = screen.getByRole("button", { name: "Curve shape locked: tap to unlock" });
    expect(toggle.getAttribute("aria-pressed")).toBe("true");
    expect(toggle.getAttribute("title")).toBe("Curve shape locked: tap to unlock");
    expect(screen.getByRole("img", { name: "Curve shape is locked" })).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Remove point" })).toBeNull();
    expect(document.querySelectorAll(".dcg-item-locked")).toHaveLength(1);
    expect(document.querySelectorAll(".dcg-node-locked")).toHaveLength(1);
    const add = screen.getByRole("button", { name: "+ Add point" });
    expect(add.hasAttribute("disabled")).toBe(true);
    expect(add.getAttribute("title")).toBe("Unlock the curve shape to add points");
    expect(screen.getByRole("textbox", { name: "Time (s)" })).toBeTruthy();
  });

  test("typed text is kept until the field is left, then committed once", async () => {
    const host = await open(editorState({ unit: "°C", selected: 1 }));
    const temp = screen.getByRole("textbox", { name: "Temp (°C)" }) as HTMLInputElement;
    temp.focus();
    fireEvent.input(temp, { target: { value: "343,5x" } });
    expect(temp.value).toBe("343,5");
    expect(host.argsOf("curve_editor_type_temp")).toEqual([]);
    fireEvent.keyDown(temp, { key: "Enter" });
    await settle();
    expect(host.argsOf("curve_editor_type_temp")).toEqual([{ index: 1, text: "343,5" }]);
    expect(temp.value).toBe("450");

    const time = screen.getByRole("textbox", { name: "Time (s)" }) as HTMLInputElement;
    time.focus();
    fireEvent.input(time, { target: { value: "2.5" } });
    expect(time.value).toBe("25");
    fireEvent.blur(time);
    await settle();
    expect(host.argsOf("curve_editor_type_time")).toEqual([{ index: 1, text: "25" }]);
  });

  test("rows select and deselect, points are removed and added, the curve applied", async () => {
    const host = await open(
      editorState({
        points: [
          { tempF: 400, timeSecs: 0 },
          { tempF: 450, timeSecs: 15 },
          { tempF: 450, timeSecs: 30 },
        ],
        rows: [row("400°F @ Start"), row("450°F @ 15s"), row("450°F @ 30s")],
      }),
    );
    fireEvent.click(screen.getByRole("button", { name: "2 450°F @ 15s" }));
    fireEvent.click(screen.getAllByRole("button", { name: "Remove point" })[1]);
    fireEvent.click(screen.getByRole("button", { name: "+ Add point" }));
    fireEvent.click(screen.getByRole("button", { name: "Apply to device" }));
    await settle();
    expect(host.calls.filter((c) => c.name.startsWith("curve_editor_") && c.name !== "curve_editor_start")).toEqual([
      { name: "curve_editor_select", args: { index: 1, toggle: true } },
      { name: "curve_editor_remove_point", args: { index: 2 } },
      { name: "curve_editor_add_point", args: {} },
      { name: "curve_editor_apply", args: {} },
    ]);
  });

  test("an older state never replaces a newer one", async () => {
    const host = await open(editorState());
    const newer = editorState({ settledSpan: 30 });
    const older = { ...editorState({ settledSpan: 60 }), revision: newer.revision - 1 };
    host.emit("curve:editor", newer);
    host.emit("curve:editor", older);
    await settle();
    expect(screen.getByText("Plot max: 30s")).toBeTruthy();
  });

  test("every button has an accessible name", async () => {
    await open(editorState({ selected: 1 }));
    for (const button of screen.getAllByRole("button")) {
      expect(button.getAttribute("aria-label") ?? button.textContent?.trim()).toBeTruthy();
      expect(button.tabIndex).toBe(0);
    }
  });
});

// Where the engine has raw pointer updates, a drag takes its moves from them, once each: the
// frame-aligned pointermove that follows must not send the same move again.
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
  const fresh = await import("./DeviceCurveEditor");
  const host = installFakeHost({
    curve_editor_start: () => editorState(),
    curve_editor_select: () => null,
    curve_editor_drag: () => null,
  });
  render(<fresh.DeviceCurveEditor />);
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
