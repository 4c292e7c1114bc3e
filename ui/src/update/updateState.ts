import { call } from "../host/commands";
import { usePublished } from "../host/usePublished";

/** What the check found: a newer version, offered once per run. */
export interface UpdateOffer {
  available: true;
  versionName: string;
  /** Release notes as plain text; empty when none. */
  changelog: string;
  /** "desktop" when the application installs it; else the package's download address. */
  apkUrl: string;
  /** True when the user downloads and installs by hand. */
  manual: boolean;
  /** How to install a hand download, as C++ words it for this build; empty otherwise. */
  note: string;
}

/** The update dialog as C++ publishes it ("update:state"). */
export interface UpdateState {
  offer: UpdateOffer | null;
  downloading: boolean;
  /** 0 to 100; 0 while the total size is unknown. */
  percent: number;
  /** False while downloading: Escape and "Later" do nothing then. */
  closable: boolean;
}

/** The update dialog's state: read once at start, then kept current by "update:state". */
export function useUpdateState(): UpdateState | null {
  return usePublished<UpdateState>("update_state", "update:state");
}

/** "Later", Escape, or a finished hand download: the offer is gone until the next start. */
export function dismissUpdate(): void {
  void call("update_dismiss");
}

/** "Update": C++ downloads, verifies, installs and restarts; a failure returns the offer. */
export function installUpdate(): void {
  void call("update_install");
}

/** "Download": the package's address in the system browser (failures ignored), then close. */
export async function downloadByHand(offer: UpdateOffer): Promise<void> {
  await call("app_open_url", { url: offer.apkUrl });
  dismissUpdate();
}
