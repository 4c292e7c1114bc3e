import { fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, test } from "vitest";
import { initialState } from "../rig/rigState";
import { installFakeHost, settle } from "../test/fakeHost";
import { type ImportState, resetShareDialog, ShareDialog } from "./ShareDialog";

const rows = [1, 2, 3, 4, 5].map((slot) => ({ slot, detail: `${400 + slot}°F · Steady · 30s` }));
// What C++ answers for the import side (its texts and decisions; the page only draws them).
const idle: ImportState = {
  error: null,
  profiles: null,
  importing: false,
  finished: false,
  canImport: false,
  progress: 0,
  countText: "",
  subLine: "",
  summary: "",
};
const previewed: ImportState = {
  ...idle,
  canImport: true,
  profiles: [
    { slot: 1, detail: "500°F · Steady · 30s", selected: true, target: 1, saved: null },
    { slot: 3, detail: "480°F · Custom · 45s", selected: true, target: 3, saved: null },
  ],
};

function setup(answers = {}) {
  const host = installFakeHost({
    share_export_rows: () => rows,
    share_export: () => "CODE",
    app_copy_text: () => true,
    share_import_state: () => idle,
    share_preview: ({ code }) => (code === "good" ? previewed : { ...idle, error: "Invalid code — check it was copied correctly" }),
    share_set_target: () => previewed,
    share_import: () => new Promise(() => {}), // C++ reports the run through "share:import"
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

  test("preview, targets and import go to C++; the rows and texts are C++'s", async () => {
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
    expect(host.argsOf("share_preview")).toEqual([{ code: "bad" }, { code: "good" }]);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("480°F · Custom · 45s")).toBeTruthy();
    const targets = screen.getAllByRole("combobox") as HTMLSelectElement[];
    expect(targets.map((t) => t.value)).toEqual(["1", "3"]);
    fireEvent.change(targets[1], { target: { value: "5" } });
    click("Import");
    await settle();
    expect(host.argsOf("share_set_target")).toEqual([{ slot: 3, target: 5 }]);
    expect(host.sent("share_import")).toContain("share_import");
  });

  test("while C++ imports, Close is disabled and its count and step show; then its summary", async () => {
    const { host } = setup();
    await settle();
    fireEvent.click(screen.getByRole("tab", { name: "Import" }));
    host.emit("share:import", { ...previewed, importing: true, canImport: false, progress: 50, countText: "1 / 2", subLine: "Writing profile 3 temp..." });
    expect((screen.getByRole("button", { name: "Close" }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText("Importing profiles")).toBeTruthy();
    expect(screen.getByText("1 / 2")).toBeTruthy();
    expect(screen.getByText("Writing profile 3 temp...")).toBeTruthy();

    const failed = "Done, but the rig did not confirm P3. Try it again.";
    host.emit("share:import", { ...previewed, finished: true, canImport: false, summary: failed });
    expect(screen.getByText(failed)).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Import" })).toBeNull();
    expect((screen.getByRole("button", { name: "Close" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
