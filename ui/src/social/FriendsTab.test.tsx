import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { SocialProfile } from "./SocialProfile";
import type { FriendRigsState, FriendsTabState, ProfileState } from "./socialView";

const friends: FriendsTabState = {
  code: { value: "K7M2Q9PX", copyLabel: "Copy", note: "Hand this to someone so they can add you." },
  codeInput: "",
  codeMaxLength: 8,
  canAdd: true,
  loading: null,
  requests: { heading: "Requests (1)", rows: [{ id: "r1", name: "<b>Rae</b>" }] },
  heading: "Friends (1)",
  refresh: { label: "7s", disabled: true },
  friends: [{ id: "f1", name: "Fern" }],
  empty: null,
  sent: null,
};

const profile: ProfileState = {
  title: "Anonymous #7",
  loading: false,
  busy: false,
  error: null,
  notice: null,
  section: "friends",
  emptyText: "",
  sections: [
    { key: "account", label: "Account", selected: false },
    { key: "friends", label: "Friends", selected: true, badge: { count: 1, label: "1 friend request" } },
  ],
  account: {
    nameMessage: "",
    nameInput: "",
    nameMaxLength: 20,
    nameError: null,
    canRequest: false,
    privacy: [],
    recovery: null,
    deleteOpen: false,
    deleteLabel: "",
  },
  friends,
};

const rigs: FriendRigsState = {
  title: "Fern's rigs",
  error: null,
  loading: null,
  empty: null,
  devices: [
    {
      id: "d1",
      title: "<script>x</script>",
      line: "42 cycles · 1h 5m",
      open: true,
      warning: null,
      decodeNote: null,
      profiles: [
        {
          slot: 1,
          name: "Profile 1",
          named: false,
          summary: "640°F · 30s · Ascent",
          copyLabel: "Copy",
          copyDisabled: false,
          pickerOpen: true,
          preview: { height: 72, compact: true, note: null, empty: "No curve saved yet" },
          points: [],
          picker: {
            label: "Copy into",
            slots: [1, 2, 3, 4, 5].map((slot) => ({ slot, name: null, tooltip: `Profile ${slot}`, disabled: false })),
          },
        },
      ],
    },
  ],
};

describe("Friends", () => {
  test("names show as text, the badge is labelled and the actions ask the application", async () => {
    const host = installFakeHost({ social_friend_accept: () => true, social_friend_rigs_open: () => true });
    render(<SocialProfile profile={profile} />);
    expect(screen.getByText("<b>Rae</b>")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "Friends 1 friend request" })).toBeTruthy();
    expect((screen.getByRole("button", { name: "Refresh 7s" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Accept" }));
    fireEvent.click(screen.getByRole("button", { name: "Profiles" }));
    await settle();
    expect(host.argsOf("social_friend_accept")).toEqual([{ id: "r1" }]);
    expect(host.argsOf("social_friend_rigs_open")).toEqual([{ id: "f1" }]);
  });

  test("Add clears the field and, when the application says so, plays the spooky clip", async () => {
    const host = installFakeHost({ social_friend_code_input: ({ text }) => text.toUpperCase(), social_friend_add: () => "spooky" });
    render(<SocialProfile profile={profile} />);
    let spooky = 0;
    window.addEventListener("vorpin:spooky", () => spooky++);
    const field = screen.getByLabelText("Friend code") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "spooky" } });
    await settle();
    expect(field.value).toBe("SPOOKY");
    expect(host.argsOf("social_friend_code_input")[0]).toMatchObject({ text: "spooky" });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    await settle();
    expect(spooky).toBe(1);
    expect(field.value).toBe("");
  });

  test("a friend's rigs replace the screen; picking a slot copies into it", async () => {
    const host = installFakeHost({ social_friend_copy: () => true, social_friend_rigs_back: () => true });
    render(<SocialProfile profile={{ ...profile, friendRigs: rigs }} />);
    expect(screen.queryByText("Your code")).toBeNull();
    expect(screen.getByRole("heading", { name: "Fern's rigs" })).toBeTruthy();
    expect(screen.getByText("<script>x</script>")).toBeTruthy();
    expect(screen.getByText("No curve saved yet")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Profile 4" }));
    fireEvent.click(screen.getByRole("button", { name: "← Back" }));
    await settle();
    expect(host.argsOf("social_friend_copy")).toEqual([{ id: "d1", from: 1, to: 4 }]);
    expect(host.sent("social_friend_rigs_back")).toEqual(["social_friend_rigs_back"]);
  });
});
