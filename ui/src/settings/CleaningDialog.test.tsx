import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test, vi } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { CleaningDialog, type CleaningState } from "./CleaningDialog";

const idle: CleaningState = {
  phase: "idle",
  cleaning: false,
  remaining: null,
  canStart: true,
  closable: true,
  intro: "Cleaning assist heats your chamber up to 200°F for 30s.",
  waitingText: "Heating up… waiting for 200°F",
};

describe("CleaningDialog", () => {
  test("shows each phase C++ publishes and cannot be closed by Escape while cleaning", async () => {
    const host = installFakeHost({ cleaning_state: () => idle, cleaning_start: () => true, cleaning_close: () => idle });
    const onClose = vi.fn();
    render(<CleaningDialog open onClose={onClose} />);
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Start" }));
    expect(host.sent("cleaning_")).toContain("cleaning_start");

    host.emit("cleaning:state", { ...idle, phase: "heating", cleaning: true, canStart: false, closable: false });
    expect(screen.getByRole("status").textContent).toBe("Heating up… waiting for 200°F");
    expect(screen.queryByRole("button", { name: "Start" })).toBeNull();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).not.toHaveBeenCalled();

    host.emit("cleaning:state", { ...idle, phase: "countdown", cleaning: true, remaining: 17, closable: false });
    expect(screen.getByRole("status").textContent).toBe("17 seconds remaining");

    host.emit("cleaning:state", { ...idle, phase: "complete" });
    expect(screen.getByRole("status").textContent).toContain("Cleaning complete");
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalled();
    expect(host.sent("cleaning_")).toContain("cleaning_close");
  });

  test("actions come in the listed order: Start then Close, and only Cancel while cleaning", async () => {
    const host = installFakeHost({ cleaning_state: () => idle, cleaning_cancel: () => idle });
    const onClose = vi.fn();
    render(<CleaningDialog open onClose={onClose} />);
    await settle();
    const names = () => screen.getAllByRole("button").map((b) => b.textContent);
    expect(names()).toEqual(["Start", "Close"]);

    host.emit("cleaning:state", { ...idle, phase: "heating", cleaning: true, canStart: false, closable: false });
    expect(names()).toEqual(["Cancel"]);
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await settle();
    expect(host.sent("cleaning_")).toContain("cleaning_cancel");
    expect(onClose).toHaveBeenCalled();
  });
});
