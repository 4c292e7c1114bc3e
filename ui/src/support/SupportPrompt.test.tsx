import { fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { installFakeHost, settle } from "../test/fakeHost";
import { SupportPrompt } from "./SupportPrompt";
import { useSupport } from "./support";

const URL = "https://donate.example/tamsel";

function Prompt() {
  return <SupportPrompt support={useSupport()} />;
}

async function openPrompt() {
  const host = installFakeHost({
    support_state: () => ({ open: false, donationUrl: URL }),
    support_answer: () => true,
    app_open_url: () => null,
  });
  render(<Prompt />);
  await settle();
  expect(screen.queryByRole("dialog")).toBeNull();
  host.emit("support:state", { open: true, donationUrl: URL });
  expect(screen.getByRole("dialog", { name: "support tamsel?" })).toBeTruthy();
  return host;
}

describe("the support prompt", () => {
  it("opens when the application says so; buying stores yes first, then opens the donation page", async () => {
    const host = await openPrompt();
    expect(screen.getByText("This app was made for free by tamsel. Want to show some love?")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "buy tamsel a dab" }));
    await settle();
    expect(host.sent("support_").concat(host.sent("app_"))).toEqual(["support_state", "support_answer", "app_open_url"]);
    expect(host.argsOf("support_answer")).toEqual([{ answer: "yes" }]);
    expect(host.argsOf("app_open_url")).toEqual([{ url: URL }]);
  });

  it("answers no from its danger button and from Escape; the backdrop does not close it", async () => {
    const host = await openPrompt();
    const refuse = screen.getByRole("button", { name: "no i hate tamsel" });
    expect(refuse.className).toContain("support-refuse");
    expect(refuse.querySelector("img")).toBeTruthy();
    fireEvent.pointerDown(document.querySelector(".dialog-overlay")!);
    expect(host.argsOf("support_answer")).toEqual([]);
    fireEvent.keyDown(document, { key: "Escape" });
    fireEvent.click(refuse);
    await settle();
    expect(host.argsOf("support_answer")).toEqual([{ answer: "no" }, { answer: "no" }]);
    expect(host.argsOf("app_open_url")).toEqual([]);
    // closing is the application's word
    host.emit("support:state", { open: false, donationUrl: URL });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
