import { CopyButton } from "../ui/CopyButton";
import { Dialog } from "../ui/Dialog";

const FLAGS = [
  "chrome://flags/#enable-web-bluetooth-new-permissions-backend",
  "chrome://flags/#enable-experimental-web-platform-features",
];
const COPIED_MS = 1500;

function FlagRow({ flag }: { flag: string }) {
  return (
    <div class="flag-row">
      <code>{flag}</code>
      <CopyButton text={flag} copiedMs={COPIED_MS} />
    </div>
  );
}

export function AutoConnectInfoDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <Dialog
      open={open}
      title="Auto connect (experimental)"
      onClose={onClose}
      class="left-text"
      actions={
        <button type="button" class="btn-accent" onClick={onClose}>
          Got it
        </button>
      }
    >
      <p>
        Auto connect is experimental because Web Bluetooth persistent pairing is unreliable on desktop Chromium-based
        browsers (Chrome, Edge, Brave, etc.) even with the required flags enabled.
      </p>
      <p>On desktop Chrome, Edge or Brave, enable both flags and restart. Even with both, auto-reconnection may be inconsistent.</p>
      {FLAGS.map((flag) => (
        <FlagRow key={flag} flag={flag} />
      ))}
      <p>
        On mobile, browser support varies. Some browsers (like Bluefy on iOS) support it, while others don't. Without
        proper browser support, auto connect will not be able to automatically re-pair with your device.
      </p>
    </Dialog>
  );
}
