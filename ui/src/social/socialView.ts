import { call } from "../host/commands";
import { usePublished } from "../host/usePublished";

export type Pane = "notConfigured" | "checking" | "gate" | "restore" | "showCode" | "signedIn";

export interface PrivacyToggle {
  key: string;
  label: string;
  checked: boolean;
  disabled: boolean;
}

export interface SectionTab {
  key: string;
  label: string;
  selected: boolean;
  badge?: { count: number; label: string } | null;
}

export interface RecoveryState {
  text: string;
  shown: boolean;
  toggleLabel: string;
  copyLabel: string;
}

export interface AccountTab {
  nameMessage: string;
  nameInput: string;
  nameMaxLength: number;
  nameError: string | null;
  canRequest: boolean;
  privacy: PrivacyToggle[];
  recovery: RecoveryState | null;
  deleteOpen: boolean;
  deleteLabel: string;
}

export interface SyncSection {
  title: string;
  note: string;
  label: string;
  disabled: boolean;
}

export interface RigRow {
  id: string;
  name: string;
  tag: string | null;
  line: string;
  fixLabel: string;
  fixDisabled: boolean;
  fixTooltip: string | null;
  rename: { value: string; maxLength: number; placeholder: string; warning: string | null } | null;
  remove: { text: string; confirmLabel: string } | null;
}

export interface RigsTab {
  sync: SyncSection;
  title: string;
  loading: string | null;
  empty: string | null;
  rows: RigRow[];
  footnote: string;
}

export interface FriendRow {
  id: string;
  name: string;
}

export interface FriendList {
  heading: string;
  rows: FriendRow[];
}

export interface FriendsTabState {
  code: { value: string; copyLabel: string; note: string };
  codeInput: string;
  codeMaxLength: number;
  canAdd: boolean;
  loading: string | null;
  requests: FriendList | null;
  heading: string;
  refresh: { label: string; disabled: boolean };
  friends: FriendRow[];
  empty: string | null;
  sent: FriendList | null;
}

export interface CurvePreviewState {
  height: number;
  compact: boolean;
  note: string | null;
  empty: string | null;
  viewBox?: string;
  label?: string;
  gradientId?: string;
  grid?: string[];
  line?: string;
  area?: string;
  circles?: { cx: string; cy: string }[];
}

export interface FriendProfileState {
  slot: number;
  name: string;
  named: boolean;
  summary: string;
  copyLabel: string;
  copyDisabled: boolean;
  pickerOpen: boolean;
  preview: CurvePreviewState;
  points: { time: string; temperature: string }[];
  picker: { label: string; slots: { slot: number; name: string | null; tooltip: string; disabled: boolean }[] } | null;
}

export interface FriendDeviceState {
  id: string;
  title: string;
  line: string;
  open: boolean;
  warning: string | null;
  decodeNote: string | null;
  profiles: FriendProfileState[];
}

export interface FriendRigsState {
  title: string;
  error: string | null;
  loading: string | null;
  empty: string | null;
  devices: FriendDeviceState[];
}

export interface ProfileState {
  title: string;
  loading: boolean;
  busy: boolean;
  error: string | null;
  notice: string | null;
  sections: SectionTab[];
  section: string;
  emptyText: string;
  account: AccountTab;
  rigs?: RigsTab | null;
  friends?: FriendsTabState | null;
  friendRigs?: FriendRigsState | null;
}

export interface BoardTab {
  key: string;
  label: string;
  selected: boolean;
}

export interface BoardNumbers {
  cycles: string;
  duration: string;
}

export interface BoardRowView {
  userId: string;
  rank: number;
  name: string;
  me: boolean;
  summary: string | null;
  freshness: { value: string; text: string } | null;
  toggle: { label: string; expanded: boolean } | null;
  totals: BoardNumbers | null;
  devices: (BoardNumbers & { label: string })[];
}

export interface BoardState {
  scopes: BoardTab[];
  windows: BoardTab[];
  note: string | null;
  error: string | null;
  loading: string | null;
  empty: string | null;
  rows: BoardRowView[];
}

/** The Social view as the application publishes it: every text chosen by state is in here. */
export interface SocialViewState {
  pane: Pane;
  busy: boolean;
  error: string | null;
  turnOnLabel: string;
  restoreInput: string;
  canSignIn: boolean;
  signInLabel: string;
  code?: string;
  copyLabel?: string;
  privacy?: PrivacyToggle[];
  tab?: "board" | "profile";
  loading?: boolean;
  board?: BoardState;
  profile?: ProfileState;
}

export function useSocialView(): SocialViewState | null {
  return usePublished<SocialViewState>("social_view_state", "social:view");
}

/** Asks the application to act; what changes comes back with the published view. */
export function social(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return call(`social_${name}`, args);
}
