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
  boardEmptyText?: string;
  profile?: ProfileState;
}

export function useSocialView(): SocialViewState | null {
  return usePublished<SocialViewState>("social_view_state", "social:view");
}

/** Asks the application to act; what changes comes back with the published view. */
export function social(name: string, args: Record<string, unknown> = {}): Promise<unknown> {
  return call(`social_${name}`, args);
}
