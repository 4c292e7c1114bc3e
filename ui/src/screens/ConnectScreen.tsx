interface Props {
  connecting: boolean;
  onConnect?: (deviceType: "switch2" | "switchgo") => void;
}

export function ConnectScreen({ connecting, onConnect }: Props) {
  return (
    <section class="connect-screen">
      <div class="connect-badge" aria-hidden="true">
        <svg viewBox="0 0 24 24" width="36" height="36">
          <path
            d="M7 7l10 10-5 5V2l5 5L7 17"
            fill="none"
            stroke="currentColor"
            stroke-width="2"
            stroke-linecap="round"
            stroke-linejoin="round"
          />
        </svg>
      </div>
      <h1>Connect your Switch</h1>
      <p class="muted">
        Turn your rig on and pick which one it is. Your profiles and temps load as soon as it connects.
      </p>
      <div class="connect-buttons">
        <button type="button" class="btn-primary" disabled={connecting} onClick={() => onConnect?.("switch2")}>
          Switch 2
        </button>
        <button type="button" class="btn-primary" disabled={connecting} onClick={() => onConnect?.("switchgo")}>
          Switch Go
        </button>
      </div>
      {connecting && <p class="muted">Scanning…</p>}
    </section>
  );
}
