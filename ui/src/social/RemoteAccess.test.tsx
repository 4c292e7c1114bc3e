import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { RemoteAccess } from "./RemoteAccess";
import type { RemoteAccessState } from "./remoteAccess";

const section: RemoteAccessState = {
  acknowledged: false,
  switchesDisabled: true,
  busy: false,
  error: null,
  local: { on: false, count: "0 / ∞" },
  cloud: { on: false, count: "— / 500", level: "" },
  keys: { loading: false, rows: [], empty: "No keys yet." },
  form: { name: "", maxLength: 40, scopes: [], note: "", canMake: false },
  using: null,
  commands: { rows: [], empty: "Nothing yet." },
  newKey: null,
};

const answers = (state: RemoteAccessState) => ({
  remote_view_state: () => state,
  remote_open: () => true,
  remote_close: () => true,
  remote_set_ack: () => true,
});

describe("RemoteAccess", () => {
  test("the section opens with the tab and closes with it, so its counts stop", async () => {
    const host = installFakeHost(answers(section));
    const view = render(<RemoteAccess />);
    await settle();
    expect(host.sent("remote_")).toEqual(["remote_view_state", "remote_open"]);
    view.unmount();
    await settle();
    expect(host.sent("remote_").slice(-1)[0]).toBe("remote_close");
  });

  test("the acknowledgement shows what the application stored until it publishes the change", async () => {
    const host = installFakeHost(answers(section));
    render(<RemoteAccess />);
    await settle();
    const box = screen.getByRole("checkbox", { name: "I understand, and I'm responsible for what my keys do" });
    fireEvent.click(box);
    await settle();
    expect((box as HTMLInputElement).checked).toBe(false);
    expect(host.argsOf("remote_set_ack")).toEqual([{ value: true }]);
    expect((screen.getByRole("switch", { name: "Cloud" }) as HTMLButtonElement).disabled).toBe(true);
    host.emit("remote:view", { ...section, acknowledged: true, switchesDisabled: false });
    await settle();
    expect((box as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole("switch", { name: "Cloud" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
