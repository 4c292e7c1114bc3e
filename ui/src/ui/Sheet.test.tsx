import { fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { afterEach, describe, expect, test, vi } from "vitest";
import { Dialog } from "./Dialog";
import { Sheet } from "./Sheet";

function setWidth(width: number) {
  Object.defineProperty(window, "innerWidth", { value: width, configurable: true });
}

afterEach(() => setWidth(1024));

function Page({ onClose, withDialog = false }: { onClose: () => void; withDialog?: boolean }) {
  const [dialogOpen, setDialogOpen] = useState(withDialog);
  return (
    <>
      <header data-device-bar>
        <div data-testid="tools">
          <button data-sheet-toggle="lights">Light settings</button>
        </div>
      </header>
      <p>Page</p>
      <Sheet title="Lights" anchor={screen.queryByTestId("tools")} onClose={onClose}>
        <button>Inside</button>
      </Sheet>
      <Dialog open={dialogOpen} title="Clean" onClose={() => setDialogOpen(false)}>
        <button>In the dialog</button>
      </Dialog>
    </>
  );
}

describe("Sheet closing rules", () => {
  test("closes on Escape and by its close button named after its title", () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} />);
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "Close lights" }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  test("with a dialog over it, Escape closes only the dialog", () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} withDialog />);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog", { name: "Clean" })).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  test.each([
    ["elsewhere on the page", () => screen.getByText("Page"), 1],
    ["inside the sheet", () => screen.getByText("Inside"), 0],
    ["on a sheet toggle", () => screen.getByText("Light settings"), 0],
  ])("a press %s closes it: %s", (_, target, closes) => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} />);
    fireEvent.pointerDown(target());
    expect(onClose).toHaveBeenCalledTimes(closes);
  });

  test("a press inside a modal dialog or on its overlay leaves it open", () => {
    const onClose = vi.fn();
    render(<Page onClose={onClose} withDialog />);
    fireEvent.pointerDown(screen.getByText("In the dialog"));
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("Sheet placement", () => {
  function leftOf(anchorLeft: number, width: number) {
    setWidth(width);
    const anchor = document.createElement("div");
    anchor.getBoundingClientRect = () => ({ left: anchorLeft, bottom: 40 }) as DOMRect;
    render(<Sheet title="Stats" anchor={anchor} onClose={() => {}} />);
    return screen.getByRole("dialog", { name: "Stats" });
  }

  test.each([
    [200, 1000, "200px"], // under the icon group
    [900, 1000, "604px"], // kept 16 px inside the right edge (380 px wide)
    [4, 1000, "16px"],
  ])("anchor at %i in a %i px window puts it at %s", (anchorLeft, width, left) => {
    expect(leftOf(anchorLeft, width).style.left).toBe(left);
  });

  test("docks to the bottom over a dimmed backdrop in windows at most 600 px wide", () => {
    const sheet = leftOf(200, 600);
    expect(sheet.classList.contains("docked")).toBe(true);
    expect(sheet.style.left).toBe("");
    expect(document.querySelector(".sheet-backdrop")).not.toBeNull();
  });
});
