import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";
import { host } from "../host/host";

export interface SupportState {
  open: boolean;
  donationUrl: string;
}

const CLOSED: SupportState = { open: false, donationUrl: "" };

function parse(value: unknown): SupportState | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  return { open: v.open === true, donationUrl: typeof v.donationUrl === "string" ? v.donationUrl : "" };
}

/** Whether the support prompt shows, and where the support action leads; decided by the app. */
export function useSupport(): SupportState {
  const [state, setState] = useState<SupportState>(CLOSED);
  useEffect(() => {
    const off = host().on("support:state", (payload) => setState((old) => parse(payload) ?? old));
    void call("support_state").then((value) => setState((old) => parse(value) ?? old));
    return off;
  }, []);
  return state;
}

/** Opens the donation page in the system's browser; a failure leaves nothing behind. */
export function openDonationPage(url: string): void {
  if (url) void call("app_open_url", { url });
}

export function answerSupport(answer: "yes" | "no"): Promise<unknown> {
  return call("support_answer", { answer });
}
