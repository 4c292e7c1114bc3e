// What the device chooser shows: one row per device, merged from repeated scan results.

export interface ScanEvent {
  deviceId: string;
  name: string | null;
  rssi: number | null;
  uuids: string[];
}

export interface ChooserRow {
  deviceId: string;
  name: string | null;
  rssi: number | null;
}

export const TEXTS = {
  title: "Available devices",
  scanning: "Scanning for Switch...",
  nothingFound: "No Switch found. Make sure the device is on.",
  pick: "Pick your rig",
  unnamed: "Unnamed device",
  cancel: "Cancel",
} as const;

export const NOTHING_FOUND_AFTER_MS = 10000;

export function signalLabel(rssi: number | null): string {
  if (rssi === null) return "";
  if (rssi >= -60) return "Strong";
  if (rssi >= -75) return "Good";
  return "Weak";
}

// A known device keeps its first name and takes each new signal strength; a new one is added.
export function mergeScan(rows: ChooserRow[], event: ScanEvent): { rows: ChooserRow[]; added: boolean } {
  const index = rows.findIndex((r) => r.deviceId === event.deviceId);
  if (index < 0) {
    return { rows: [...rows, { deviceId: event.deviceId, name: event.name, rssi: event.rssi }], added: true };
  }
  const row = rows[index];
  const updated: ChooserRow = {
    deviceId: row.deviceId,
    name: row.name || event.name,
    rssi: event.rssi ?? row.rssi,
  };
  const next = rows.slice();
  next[index] = updated;
  return { rows: next, added: false };
}
