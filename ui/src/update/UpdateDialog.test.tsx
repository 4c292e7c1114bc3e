import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, test } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { UpdateDialog } from "./UpdateDialog";
import { useUpdateState, type UpdateOffer, type UpdateState } from "./updateState";

const HOST_OFFER: UpdateOffer = {
  available: true,
  versionName: "1.5.0",
  changelog: "Faster curves.\n<b>Fewer</b> bugs.",
  apkUrl: "desktop",
  manual: false,
  note: "",
};
const HAND_OFFER: UpdateOffer = {
  ...HOST_OFFER,
  apkUrl: "https://downloads.vorpin.example/vorpin-controller_1.5.0_amd64.deb",
  manual: true,
  note: "Download the new .deb and install it the same way as before. Your settings carry over.",
};

function offered(offer: UpdateOffer, more: Partial<UpdateState> = {}): UpdateState {
  return { offer, downloading: false, percent: 0, closable: true, ...more };
}

function Shown() {
  return <UpdateDialog state={useUpdateState()} />;
}

async function show(state: UpdateState | null, answers: Parameters<typeof installFakeHost>[0] = {}) {
  const host = installFakeHost({
    update_state: () => state,
    update_install: () => null,
    update_dismiss: () => null,
    app_open_url: () => null,
    ...answers,
  });
  render(<Shown />);
  await settle();
  return host;
}

const button = (name: string) => screen.getByRole("button", { name });

describe("update dialog", () => {
  beforeEach(() => {
    document.body.innerHTML = "";
  });

  test("shows nothing without an offer", async () => {
    await show(offered(HOST_OFFER, { offer: null }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  test("offers the application's own update with the version, notes as text, Update and Later", async () => {
    const host = await show(offered(HOST_OFFER));
    expect(screen.getByRole("dialog", { name: "Update available" })).toBeTruthy();
    const body = screen.getByText(/is ready to install\./);
    expect(body.textContent).toBe("Version 1.5.0 is ready to install.");
    expect(body.querySelector("strong")?.textContent).toBe("1.5.0");
    expect(screen.queryByText(/install it the same way/)).toBeNull();
    const notes = screen.getByLabelText("Release notes");
    expect(notes.textContent).toBe("Faster curves.\n<b>Fewer</b> bugs.");
    expect(notes.querySelector("b")).toBeNull();
    fireEvent.click(button("Update"));
    await settle();
    expect(host.sent("update_")).toContain("update_install");
  });

  test("the hand download opens the package address, then closes; a failed open still closes", async () => {
    for (const fails of [false, true]) {
      document.body.innerHTML = "";
      const host = await show(offered(HAND_OFFER), {
        app_open_url: () => {
          if (fails) throw new Error("Could not open");
          return null;
        },
      });
      expect(screen.getByText(HAND_OFFER.note)).toBeTruthy();
      fireEvent.click(button("Download"));
      await settle();
      expect(host.argsOf("app_open_url")).toEqual([{ url: HAND_OFFER.apkUrl }]);
      expect(host.sent("update_dismiss")).toEqual(["update_dismiss"]);
    }
  });

  test("Escape and Later close it; the backdrop does not", async () => {
    const host = await show(offered(HOST_OFFER));
    fireEvent.pointerDown(document.querySelector(".dialog-overlay")!);
    expect(host.sent("update_dismiss")).toEqual([]);
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(button("Later"));
    expect(host.sent("update_dismiss")).toEqual(["update_dismiss", "update_dismiss"]);
  });

  test("while downloading: progress follows C++, buttons are off and Escape does nothing", async () => {
    const host = await show(offered(HOST_OFFER));
    host.emit("update:state", offered(HOST_OFFER, { downloading: true, percent: 0, closable: false }));
    expect(screen.getByText("Downloading… 0%")).toBeTruthy();
    host.emit("update:state", offered(HOST_OFFER, { downloading: true, percent: 42, closable: false }));
    expect(screen.getByText("Downloading… 42%").closest("[aria-live]")?.getAttribute("aria-live")).toBe("polite");
    expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("42");
    expect((screen.getByRole("progressbar").firstElementChild as HTMLElement).style.width).toBe("42%");
    const primary = button("Downloading…") as HTMLButtonElement;
    expect(primary.disabled).toBe(true);
    expect((button("Later") as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(document, { key: "Escape" });
    expect(host.sent("update_dismiss")).toEqual([]);

    // A failed install: C++ returns the dialog to its offer.
    host.emit("update:state", offered(HOST_OFFER));
    expect((button("Update") as HTMLButtonElement).disabled).toBe(false);
    expect(screen.queryByText(/Downloading…/)).toBeNull();
  });
});
