import { useEffect, useState } from "preact/hooks";
import { call } from "../host/commands";

/** Puts the text on the system clipboard (through the host) and reads "Copied" for a while. */
export function CopyButton({ text, copiedMs }: { text: string; copiedMs: number }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), copiedMs);
    return () => clearTimeout(timer);
  }, [copied]);
  return (
    <button
      type="button"
      class="btn-small"
      onClick={async () => setCopied((await call<boolean>("app_copy_text", { text })) === true)}
    >
      {copied ? "Copied" : "Copy"}
    </button>
  );
}
