import { useModels } from "../rig/controlScreen";
import type { DeviceType } from "../rig/rigState";
import { currentSeasons } from "../seasonal/season";
import { BluetoothIcon } from "../ui/icons";

interface Props {
  connecting: boolean;
  onConnect: (deviceType: DeviceType) => void;
}

export function ConnectScreen({ connecting, onConnect }: Props) {
  const models = useModels();
  return (
    <section class="connect-screen">
      <div class="connect-badge" aria-hidden="true">
        <BluetoothIcon />
      </div>
      <h1>{currentSeasons().halloween ? "Summon your Switch" : "Connect your Switch"}</h1>
      <p class="muted">
        Turn your rig on and pick which one it is. Your profiles and temps load as soon as it connects.
      </p>
      <div class="connect-buttons">
        {models.map((model) => (
          <button
            key={model.deviceType}
            type="button"
            class="btn-primary"
            disabled={connecting}
            onClick={() => onConnect(model.deviceType)}
          >
            {model.name}
          </button>
        ))}
      </div>
      {connecting && <p class="muted connect-scanning">Scanning…</p>}
    </section>
  );
}
