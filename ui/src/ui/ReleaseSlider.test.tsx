import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test, vi } from "vitest";
import { ReleaseSlider } from "./ReleaseSlider";

function slider(value: number) {
  const onMove = vi.fn();
  const onRelease = vi.fn();
  render(<ReleaseSlider value={value} min={0} max={60} label="Auto off" onMove={onMove} onRelease={onRelease} />);
  return { input: screen.getByLabelText("Auto off") as HTMLInputElement, onMove, onRelease };
}

describe("ReleaseSlider", () => {
  test.each([
    ["pointer up", fireEvent.pointerUp],
    ["touch end", fireEvent.touchEnd],
    ["key up", fireEvent.keyUp],
  ])("moving shows the value only; %s sends it", (_name, release) => {
    const { input, onMove, onRelease } = slider(15);
    fireEvent.input(input, { target: { value: "40" } });
    expect(onMove).toHaveBeenCalledWith(40);
    expect(input.value).toBe("40");
    expect(onRelease).not.toHaveBeenCalled();
    release(input);
    expect(onRelease).toHaveBeenCalledWith(40);
  });

  test("a release where it started still sends the value", () => {
    const { input, onRelease } = slider(15);
    fireEvent.pointerUp(input);
    expect(onRelease).toHaveBeenCalledWith(15);
  });
});
