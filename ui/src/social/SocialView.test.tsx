import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { SocialView } from "./SocialView";
import type { BoardState, SocialViewState } from "./socialView";

const base: SocialViewState = {
  pane: "gate",
  busy: false,
  error: null,
  turnOnLabel: "Turn on Social",
  restoreInput: "",
  canSignIn: false,
  signInLabel: "Sign in",
};

const toggles = [
  { key: "syncAppSettings", label: "Save app specific settings to cloud (eg. Advanced Stealth)", checked: false, disabled: false },
  { key: "publishProfiles", label: "Let friends see my device profiles", checked: true, disabled: false },
  { key: "showProfileNames", label: "Let friends see what I named my profiles", checked: true, disabled: true },
];

const board: BoardState = {
  scopes: [
    { key: "global", label: "Global", selected: true },
    { key: "friends", label: "Friends", selected: false },
  ],
  windows: [
    { key: "lifetime", label: "All time", selected: false },
    { key: "weekly", label: "This week", selected: true },
  ],
  note: "Counted from daily snapshots.",
  error: null,
  loading: null,
  empty: null,
  rows: [
    {
      userId: "u1",
      rank: 1,
      name: "<img src=x onerror=alert(1)>",
      me: false,
      summary: "Switch 2 · Switch Go",
      freshness: { value: "fresh", text: "Synced in the last week" },
      toggle: { label: "Total", expanded: true },
      totals: null,
      devices: [
        { label: "Switch 2", cycles: "30 cycles", duration: "2h 30m" },
        { label: "Switch Go", cycles: "10 cycles", duration: "35m" },
      ],
    },
    {
      userId: "me",
      rank: 2,
      name: "Anonymous #1001",
      me: true,
      summary: null,
      freshness: null,
      toggle: null,
      totals: { cycles: "7 cycles", duration: "45s" },
      devices: [],
    },
  ],
};

function setup(state: Partial<SocialViewState>, answers = {}) {
  const host = installFakeHost({
    social_view_state: () => ({ ...base, ...state }),
    social_open: () => true,
    social_close: () => true,
    social_set_privacy: () => true,
    ...answers,
  });
  const view = render(<SocialView onClose={() => {}} />);
  return { host, view };
}

describe("SocialView", () => {
  test("opening and leaving tell the application", async () => {
    const { host, view } = setup({});
    await settle();
    expect(host.sent("social_")).toEqual(["social_view_state", "social_open"]);
    expect(screen.getByRole("heading", { name: "Off by default" })).toBeTruthy();
    view.unmount();
    expect(host.sent("social_").slice(-1)).toEqual(["social_close"]);
  });

  test("the restore field shows the canonical form and drops answers for older keystrokes", async () => {
    const answers: ((value: string) => void)[] = [];
    setup(
      { pane: "restore" },
      { social_restore_input: () => new Promise<string>((resolve) => answers.push(resolve)) },
    );
    await settle();
    const field = screen.getByLabelText("Recovery code") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "abcde f" } });
    fireEvent.input(field, { target: { value: "abcde fg" } });
    answers[0]("ABCDE-F"); // for a keystroke the field has moved past
    await settle();
    expect(field.value).toBe("abcde fg");
    answers[1]("ABCDE-FG");
    await settle();
    expect(field.value).toBe("ABCDE-FG");
  });

  test("Sign in follows the application's verdict", async () => {
    const { host } = setup({ pane: "restore", canSignIn: false }, { social_sign_in: () => true });
    await settle();
    const button = screen.getByRole("button", { name: "Sign in" }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    host.emit("social:view", { ...base, pane: "restore", canSignIn: true, restoreInput: "ABCDE-FGHJK-MNPQR-STUVW" });
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    expect(host.sent("social_sign_in")).toEqual(["social_sign_in"]);
  });

  test("a privacy box shows the stored choice until the application reports a new one", async () => {
    const { host } = setup({ pane: "showCode", code: "ABCDE-FGHJK-MNPQR-STUVW", copyLabel: "Copy code", privacy: toggles });
    await settle();
    const box = screen.getByLabelText("Save app specific settings to cloud (eg. Advanced Stealth)") as HTMLInputElement;
    fireEvent.click(box);
    expect(host.argsOf("social_set_privacy")).toEqual([{ key: "syncAppSettings", value: true }]);
    expect(box.checked).toBe(false);
    expect((screen.getByLabelText("Let friends see what I named my profiles") as HTMLInputElement).disabled).toBe(true);
  });

  test("signed in shows the tab bar; the Profile tab its sections", async () => {
    const { host } = setup({ pane: "signedIn", tab: "board", board: { ...board, rows: [], empty: "Nothing here yet. Be the first." } });
    await settle();
    expect(screen.getByText("Nothing here yet. Be the first.")).toBeTruthy();
    expect(screen.getByRole("tablist", { name: "Social sections" })).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Leaderboard" }).getAttribute("aria-selected")).toBe("true");
    fireEvent.click(screen.getByRole("tab", { name: "Profile" }));
    expect(host.argsOf("social_select_tab")).toEqual([{ tab: "profile" }]);
  });

  test("the board shows rows as text, marks me and the freshness, and asks for choices and toggles", async () => {
    const { host } = setup(
      { pane: "signedIn", tab: "board", board },
      { social_board_scope: () => true, social_board_toggle: () => true },
    );
    await settle();
    const rows = document.querySelectorAll(".social-board-row");
    expect(rows.length).toBe(2);
    expect(rows[0].querySelector("img")).toBeNull();
    expect(screen.getByText("<img src=x onerror=alert(1)>")).toBeTruthy();
    expect(rows[1].classList.contains("social-board-me")).toBe(true);
    expect(screen.getByRole("img", { name: "Synced in the last week" }).className).toBe(
      "social-board-fresh social-board-fresh-fresh",
    );
    expect(screen.getByText("Counted from daily snapshots.")).toBeTruthy();
    expect(screen.getByText("35m")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Total" }));
    fireEvent.click(screen.getByRole("tab", { name: "Friends" }));
    expect(host.argsOf("social_board_toggle")).toEqual([{ id: "u1" }]);
    expect(host.argsOf("social_board_scope")).toEqual([{ scope: "friends" }]);
  });
});
