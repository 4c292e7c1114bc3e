import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test, vi } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { NumberBox } from "./NumberBox";

function box(value: number, commit = vi.fn()) {
  render(
    <NumberBox value={value} min={0} max={60} maxDigits={2} unit="m" zeroText="Off" label="Auto off in minutes" onCommit={commit} />,
  );
  return { input: screen.getByLabelText("Auto off in minutes") as HTMLInputElement, commit };
}

describe("NumberBox", () => {
  test("shows the zero text without the unit, and the value with it", () => {
    installFakeHost();
    const { input } = box(0);
    expect(input.value).toBe("Off");
    expect(screen.queryByText("m")).toBeNull();
    fireEvent.focus(input);
    expect(input.value).toBe("0");
    expect(screen.getByText("m")).toBeTruthy();
  });

  test("typing keeps digits only, cut to the highest value's length; Enter commits what C++ answers", async () => {
    const host = installFakeHost({ settings_number_commit: () => ({ value: 60 }) });
    const { input, commit } = box(15);
    fireEvent.focus(input);
    input.value = "9a87";
    fireEvent.input(input);
    expect(input.value).toBe("98");
    fireEvent.keyDown(input, { key: "Enter" });
    fireEvent.blur(input);
    await settle();
    expect(host.argsOf("settings_number_commit")).toEqual([{ text: "98", value: 15, min: 0, max: 60 }]);
    expect(commit).toHaveBeenCalledWith(60);
  });

  test("an unreadable or unchanged entry commits nothing and shows the value again", async () => {
    installFakeHost({ settings_number_commit: () => ({ value: null }) });
    const { input, commit } = box(15);
    fireEvent.focus(input);
    input.value = "";
    fireEvent.input(input);
    fireEvent.blur(input);
    await settle();
    expect(commit).not.toHaveBeenCalled();
    expect(input.value).toBe("15");
  });
});
