import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, test } from "vitest";
import { installFakeHost, settle } from "../../test/fakeHost";
import { ProfileNameRow, type ProfileNameRowState } from "./ProfileNameRow";

const row: ProfileNameRowState = {
  visible: true,
  tooltips: ["Sunrise", null, null, null, null],
  label: "Profile name:",
  value: "Sunrise",
  editing: false,
  placeholder: "Profile 1",
  tooltip: null,
  maxLength: 20,
  disabled: false,
  mark: { state: "saved", symbol: "✓", label: "Saved" },
};

const answers = {
  profile_name_edit_start: () => true,
  profile_name_edit_input: () => true,
  profile_name_edit_end: () => true,
  profile_name_edit_cancel: () => true,
};

describe("ProfileNameRow", () => {
  test("focus, typing, Return and Escape go to the application; the mark is a labelled status", async () => {
    const host = installFakeHost(answers);
    render(<ProfileNameRow row={row} profile={1} />);
    const field = screen.getByLabelText("Profile name:") as HTMLInputElement;
    expect(field.value).toBe("Sunrise");
    expect(screen.getByRole("status", { name: "Saved" }).textContent).toBe("✓");
    field.focus();
    fireEvent.input(field, { target: { value: "Dawn" } });
    fireEvent.keyDown(field, { key: "Enter" });
    field.focus();
    fireEvent.keyDown(field, { key: "Escape" });
    await settle();
    expect(host.sent("profile_name_")).toEqual([
      "profile_name_edit_start",
      "profile_name_edit_input",
      "profile_name_edit_end",
      "profile_name_edit_start",
      "profile_name_edit_cancel",
      "profile_name_edit_end",
    ]);
  });

  test("a new active profile ends the edit by leaving the field", async () => {
    const host = installFakeHost(answers);
    const view = render(<ProfileNameRow row={row} profile={2} />);
    (screen.getByLabelText("Profile name:") as HTMLInputElement).focus();
    view.rerender(<ProfileNameRow row={row} profile={3} />);
    await settle();
    expect(host.sent("profile_name_")).toEqual(["profile_name_edit_start", "profile_name_edit_end"]);
  });
});
