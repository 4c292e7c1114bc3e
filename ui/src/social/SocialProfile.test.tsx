import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { SocialProfile } from "./SocialProfile";
import type { ProfileState } from "./socialView";

const profile: ProfileState = {
  title: "Anonymous #7",
  loading: false,
  busy: false,
  error: null,
  notice: null,
  section: "account",
  emptyText: "",
  sections: [
    { key: "account", label: "Account", selected: true },
    { key: "rigs", label: "Rigs & Sync", selected: false },
  ],
  account: {
    nameMessage: "Names are reviewed by hand before they show up anywhere.",
    nameInput: "",
    nameMaxLength: 20,
    nameError: null,
    canRequest: false,
    privacy: [],
    recovery: { text: "•••••-•••••-•••••-•••••", shown: false, toggleLabel: "Show", copyLabel: "Copy" },
    deleteOpen: false,
    deleteLabel: "Yes, delete everything",
  },
};

describe("SocialProfile", () => {
  test("the name field keeps what is typed and empties when the application empties it", async () => {
    const host = installFakeHost({ social_name_input: () => true });
    const view = render(<SocialProfile profile={profile} />);
    const field = screen.getByPlaceholderText("Pick a name") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "Da" } });
    fireEvent.input(field, { target: { value: "Dab" } });
    // the answer to the first keystroke arrives after the second: the field is left alone
    view.rerender(<SocialProfile profile={{ ...profile, account: { ...profile.account, nameInput: "Da" } }} />);
    expect(field.value).toBe("Dab");
    expect(host.argsOf("social_name_input")).toEqual([{ text: "Da" }, { text: "Dab" }]);
    view.rerender(<SocialProfile profile={{ ...profile, account: { ...profile.account, nameInput: "" } }} />);
    expect(field.value).toBe("");
  });

  test("the rule text shows under the field; Request, Show and Delete ask the application", async () => {
    const host = installFakeHost({
      social_request_name: () => true,
      social_recovery_toggle: () => true,
      social_delete_open: () => true,
    });
    const account = { ...profile.account, nameInput: "Big  Dab", nameError: "No double spaces." };
    render(<SocialProfile profile={{ ...profile, account }} />);
    expect(screen.getByText("No double spaces.")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Request" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Show" }));
    fireEvent.click(screen.getByRole("button", { name: "Delete my account" }));
    await settle();
    expect(host.sent("social_")).toEqual(["social_recovery_toggle", "social_delete_open"]);
  });

  test("another section shows its empty state", () => {
    installFakeHost();
    const sections = profile.sections.map((s) => ({ ...s, selected: s.key === "rigs" }));
    render(<SocialProfile profile={{ ...profile, section: "rigs", sections, emptyText: "No rigs here yet." }} />);
    expect(screen.getByText("No rigs here yet.")).toBeTruthy();
    expect(screen.queryByText("Sign out this device")).toBeNull();
  });
});
