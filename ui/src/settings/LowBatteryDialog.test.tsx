import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test, vi } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { LowBatteryDialog } from "./LowBatteryDialog";

describe("LowBatteryDialog", () => {
  test("offers OK then Don't show again; the second stores the dismissal", async () => {
    const host = installFakeHost({ settings_write: () => ({}) });
    const onClose = vi.fn();
    render(<LowBatteryDialog open battery={14} onClose={onClose} />);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["OK", "Don't show again"]);
    expect(screen.getByText("14%")).toBeTruthy();

    fireEvent.click(screen.getByRole("button", { name: "Don't show again" }));
    await settle();
    expect(host.argsOf("settings_write")).toEqual([{ name: "lowBatteryDismissed", value: true }]);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
