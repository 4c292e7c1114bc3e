import { fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { describe, expect, test, vi } from "vitest";
import { Dialog } from "./Dialog";

function Opener(props: { closable?: boolean; keepBackdrop?: boolean; empty?: boolean; onClose?: () => void }) {
  const [open, setOpen] = useState(false);
  const close = () => {
    props.onClose?.();
    setOpen(false);
  };
  return (
    <>
      <button onClick={() => setOpen(true)}>Open</button>
      <button>Elsewhere</button>
      <Dialog
        open={open}
        title="Import profiles"
        onClose={props.closable === false ? undefined : close}
        keepBackdrop={props.keepBackdrop}
        actions={
          props.empty ? undefined : (
            <>
              <button>Cancel</button>
              <button disabled>Hidden</button>
              <button>Import</button>
            </>
          )
        }
      >
        {!props.empty && <input aria-label="Code" />}
      </Dialog>
    </>
  );
}

function open(props: Parameters<typeof Opener>[0] = {}) {
  render(<Opener {...props} />);
  const opener = screen.getByText("Open");
  opener.focus();
  fireEvent.click(opener);
  return { opener, dialog: screen.getByRole("dialog", { name: "Import profiles" }) };
}

const tab = (shiftKey = false) => fireEvent.keyDown(document, { key: "Tab", shiftKey });

describe("Dialog", () => {
  test("takes the focus, cycles Tab through its enabled controls both ways, and skips the page", () => {
    const { dialog } = open();
    expect(document.activeElement).toBe(dialog);
    tab();
    expect(document.activeElement).toBe(screen.getByLabelText("Code"));
    tab();
    tab();
    expect(document.activeElement).toBe(screen.getByText("Import"));
    tab();
    expect(document.activeElement).toBe(screen.getByLabelText("Code"));
    tab(true);
    expect(document.activeElement).toBe(screen.getByText("Import"));
    screen.getByText("Elsewhere").focus();
    tab();
    expect(document.activeElement).toBe(screen.getByLabelText("Code"));
  });

  test("with nothing to focus, Tab does nothing", () => {
    const { dialog } = open({ empty: true });
    tab();
    expect(document.activeElement).toBe(dialog);
  });

  test("Escape closes it and the focus goes back to the opener", () => {
    const { opener } = open();
    tab();
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.activeElement).toBe(opener);
  });

  test.each([
    ["closable", {}, true],
    ["keeping its backdrop", { keepBackdrop: true }, false],
    ["not closable", { closable: false }, false],
  ])("a press on the overlay of a dialog %s closes it: %s", (_, props, closes) => {
    const onClose = vi.fn();
    const { dialog } = open({ ...props, onClose });
    fireEvent.pointerDown(dialog);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.pointerDown(dialog.parentElement!);
    expect(onClose).toHaveBeenCalledTimes(closes ? 1 : 0);
  });

  test("a dialog that must not close ignores Escape", () => {
    open({ closable: false });
    fireEvent.keyDown(document, { key: "Escape" });
    expect(screen.getByRole("dialog")).toBeTruthy();
  });
});
