import { Dialog } from "../ui/Dialog";
import { BatteryIcon } from "../ui/icons";
import { writeSetting } from "./appSettings";

/** Opened by C++ ("settings:low_battery"); the percentage follows the live battery level. */
export function LowBatteryDialog({ open, battery, onClose }: { open: boolean; battery: number; onClose: () => void }) {
  return (
    <Dialog
      open={open}
      title="Low battery"
      titleIcon={<BatteryIcon />}
      onClose={onClose}
      actions={
        <>
          <button type="button" class="btn-accent" onClick={onClose}>
            OK
          </button>
          <button
            type="button"
            class="btn-secondary"
            onClick={() => {
              void writeSetting("lowBatteryDismissed", true);
              onClose();
            }}
          >
            Don't show again
          </button>
        </>
      }
    >
      <p>
        Your Switch is at <strong>{battery}%</strong> battery remaining.
      </p>
    </Dialog>
  );
}
