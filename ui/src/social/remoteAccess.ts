import { call } from "../host/commands";
import { usePublished } from "../host/usePublished";

export interface RemoteKeyRow {
  id: string;
  name: string;
  line: string;
  confirming: boolean;
}

export interface RemoteCommandRow {
  id: string;
  title: string;
  line: string;
  statusClass: string;
  badge: string;
}

/** The Remote access section as the application publishes it. */
export interface RemoteAccessState {
  acknowledged: boolean;
  switchesDisabled: boolean;
  busy: boolean;
  error: string | null;
  local: { on: boolean; count: string; address?: string; token?: string; copyLabel?: string };
  cloud: { on: boolean; count: string; level: "" | "warning" | "alarm" };
  keys: { loading: boolean; rows: RemoteKeyRow[]; empty?: string };
  form: {
    name: string;
    maxLength: number;
    scopes: { value: string; label: string; selected: boolean }[];
    note: string;
    canMake: boolean;
    limitNote?: string;
  };
  using: { address: string; copyLabel: string; example: string } | null;
  commands: { rows: RemoteCommandRow[]; empty?: string };
  newKey: { title: string; key: string; copyLabel: string } | null;
}

export function useRemoteAccess(): RemoteAccessState | null {
  return usePublished<RemoteAccessState>("remote_view_state", "remote:view");
}

/** Asks the application to act; what changes comes back with the published section. */
export function remote(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return call(`remote_${name}`, args);
}
