import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, test } from "vitest";
import { initialState } from "../rig/rigState";
import { installFakeHost, settle } from "../test/fakeHost";
import { resetShareDialog, ShareDialog } from "./ShareDialog";

const rows = [1, 2, 3, 4, 5].map((slot) => ({ slot, detail: `${400 + slot}°F · Steady · 30s` }));
const decoded = [
  { slot: 1, temperature: 500, holdTime: 30, modeIdx: 0, detail: "500°F · Steady · 30s" },
  { slot: 3, temperature: 480, holdTime: 45, modeIdx: 5, customCurve: [{ tempF: 400, timeSecs: 0 }], detail: "480°F · Custom · 45s" },
];

function setup(answers = {}) {
  const host = installFakeHost({
    share_export_rows: () => rows,
    share_export: () => "CODE",
    app_copy_text: () => true,
    share_preview: ({ code }) => (code === "good" ? { profiles: decoded } : { error: "Invalid code — check it was copied correctly" }),
    share_import_profile: () => true,
    ...answers,
  });
  const view = render(<ShareDialog open onClose={() => {}} state={initialState} />);
  return { host, view };
}

function click(name: string) {
  fireEvent.click(screen.getByRole("button", { name }));
}

describe("ShareDialog", () => {
  beforeEach(() => resetShareDialog());

  test("export sends the checked slots and keeps the code when reopened", async () => {
    const { host, view } = setup();
    await settle();
    fireEvent.click(screen.getAllByRole("checkbox")[1]);
    click("Generate code");
    await settle();
    expect(host.argsOf("share_export")).toEqual([{ include: [true, false, true, true, true] }]);
    expect((screen.getByLabelText("Share code") as HTMLInputElement).value).toBe("CODE");
    click("Copy");
    await settle();
    expect(host.argsOf("app_copy_text")).toEqual([{ text: "CODE" }]);
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();

    view.unmount();
    render(<ShareDialog open onClose={() => {}} state={initialState} />);
    await settle();
    expect((screen.getByLabelText("Share code") as HTMLInputElement).value).toBe("CODE");
    expect((screen.getAllByRole("checkbox")[1] as HTMLInputElement).checked).toBe(false);
  });

  test("a bad code shows C++'s error; a good one previews and imports to the chosen slots in order", async () => {
    const { host } = setup();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Import" }));
    const field = screen.getByPlaceholderText("Paste code here");
    fireEvent.input(field, { target: { value: "bad" } });
    click("Preview");
    await settle();
    expect(screen.getByRole("alert").textContent).toBe("Invalid code — check it was copied correctly");

    fireEvent.input(field, { target: { value: "good" } });
    click("Preview");
    await settle();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Profiles found:")).toBeTruthy();
    const targets = screen.getAllByRole("combobox") as HTMLSelectElement[];
    expect(targets.map((t) => t.value)).toEqual(["1", "3"]);
    fireEvent.change(targets[1], { target: { value: "5" } });
    click("Import");
    await settle();
    await settle();
    expect(host.argsOf("share_import_profile")).toEqual([
      { slot: 1, temperature: 500, holdTime: 30, modeIdx: 0 },
      { slot: 5, temperature: 480, holdTime: 45, modeIdx: 5, customCurve: [{ tempF: 400, timeSecs: 0 }] },
    ]);
    expect(screen.getByText("Done")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Import" })).toBeNull();
  });

  test("while importing, Close is disabled and the count and step line show", async () => {
    let finish: (ok: boolean) => void = () => {};
    const { host } = setup({ share_import_profile: () => new Promise<boolean>((r) => (finish = r)) });
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Import" }));
    fireEvent.input(screen.getByPlaceholderText("Paste code here"), { target: { value: "good" } });
    click("Preview");
    await settle();
    click("Import");
    await settle();
    expect((screen.getByRole("button", { name: "Close" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Importing profiles")).toBeTruthy();
    host.emit("profiles:import_progress", { text: "Writing profile 1 temp..." });
    expect(screen.getByText("Writing profile 1 temp...")).toBeTruthy();
    finish(true);
    await settle();
    expect(screen.getByText("1 / 2")).toBeTruthy();
    finish(false); // a failed profile is not reported; the import goes on and ends
    await settle();
    expect(screen.getByText("Done")).toBeTruthy();
    expect((screen.getByRole("button", { name: "Close" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
