// What the device chooser shows: one row per device, merged from repeated scan results.

export interface ScanEvent {
  deviceId: string;
  name: string | null;
  rssi: number | null;
  /** The strength as C++ names it ("Strong", "Good", "Weak"); empty when unknown. */
  signal: string;
  uuids: string[];
}

export interface ChooserRow {
  deviceId: string;
  name: string | null;
  signal: string;
}

export const TEXTS = {
  title: "Available devices",
  unnamed: "Unnamed device",
  cancel: "Cancel",
} as const;

// A known device keeps its first name and takes each new signal strength; a new one is added.
export function mergeScan(rows: ChooserRow[], event: ScanEvent): ChooserRow[] {
  const index = rows.findIndex((r) => r.deviceId === event.deviceId);
  if (index < 0) return [...rows, { deviceId: event.deviceId, name: event.name, signal: event.signal }];
  const row = rows[index];
  const updated: ChooserRow = {
    deviceId: row.deviceId,
    name: row.name || event.name,
    signal: event.rssi === null ? row.signal : event.signal,
  };
  const next = rows.slice();
  next[index] = updated;
  return next;
}
