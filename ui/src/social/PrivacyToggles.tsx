import type { PrivacyToggle } from "./socialView";

/** The five privacy choices, each a checkbox; what each allows is decided by the application. */
export function PrivacyToggles({
  toggles,
  onChange,
}: {
  toggles: PrivacyToggle[];
  onChange: (key: string, value: boolean) => void;
}) {
  return (
    <div class="privacy-toggles">
      {toggles.map((t) => (
        <label key={t.key} class={`privacy-toggle${t.disabled ? " disabled" : ""}`}>
          <input
            type="checkbox"
            checked={t.checked}
            disabled={t.disabled}
            onChange={(e) => {
              // The box shows the stored choice until the application reports the new one.
              const box = e.currentTarget as HTMLInputElement;
              const wanted = box.checked;
              box.checked = t.checked;
              onChange(t.key, wanted);
            }}
          />
          <span>{t.label}</span>
        </label>
      ))}
      <p class="privacy-note">
        Off, a friend sees “Switch 2” or “Switch Go” instead of the name. This covers the name you set under Your rigs;
        the name stored on the rig itself never leaves this device.
      </p>
    </div>
  );
}

/** The error line of a pane or screen. */
export function ErrorLine({ text }: { text: string | null | undefined }) {
  return text ? (
    <p class="social-error" role="alert">
      {text}
    </p>
  ) : null;
}
