import { useEffect, useState } from "preact/hooks";
import { DeviceChooserHost } from "../ble/DeviceChooser";
import { host } from "../host/host";
import { useVocabulary } from "../profiles/vocabulary";
import { useControlScreen } from "../rig/controlScreen";
import { rigOps } from "../rig/rigControls";
import { useRig } from "../rig/useRig";
import { ConnectScreen } from "../screens/ConnectScreen";
import { ControlScreen } from "../screens/control/ControlScreen";
import { SettingsDialogs, SheetContent, useSettingsLayer } from "../settings/SettingsLayer";
import { WalkingCat } from "../cat/WalkingCat";
import { BarOrnaments, NavOrnaments } from "../seasonal/Ornaments";
import { SeasonalLayer } from "../seasonal/SeasonalLayer";
import { ClaimDialog } from "../social/ClaimDialog";
import { SocialView } from "../social/SocialView";
import { currentSeasons } from "../seasonal/season";
import { openDonationPage, useSupport } from "../support/support";
import { SupportPrompt } from "../support/SupportPrompt";
import { Sheet } from "../ui/Sheet";
import { UpdateDialog } from "../update/UpdateDialog";
import { useUpdateState } from "../update/updateState";
import { BottomNav, type View } from "./BottomNav";
import { DeviceBar, type SheetName } from "./DeviceBar";
import { AutomationNotice, ErrorToast } from "./ErrorToast";
import { LoadingOverlay, useLoadingOverlay } from "./LoadingOverlay";
import { useNavHidden } from "./useNavHidden";

const SHEET_TITLES: Record<SheetName, string> = { settings: "Settings", lights: "Lights", stats: "Stats" };

function useAutomationNotice(): string | null {
  const [text, setText] = useState<string | null>(null);
  useEffect(
    () =>
      host().on("automation:notice", (notice) => {
        const value = typeof notice === "string" ? notice : notice?.text;
        setText(typeof value === "string" && value ? value : null);
      }),
    [],
  );
  return text;
}

export function App() {
  const { state, controls } = useRig();
  const vocabulary = useVocabulary();
  const screen = useControlScreen();
  const [view, setView] = useState<View>("controller");
  const [sheet, setSheet] = useState<SheetName | null>(null);
  const [tools, setTools] = useState<HTMLDivElement | null>(null);
  const [navHidden, toggleNav] = useNavHidden();
  const notice = useAutomationNotice();
  const loading = useLoadingOverlay();
  const settingsLayer = useSettingsLayer();
  const update = useUpdateState();
  const seasons = currentSeasons();
  const support = useSupport();
  const [nav, setNav] = useState<HTMLElement | null>(null);

  const selectView = (next: View) => {
    if (next === "controller" && view === "controller") window.scrollTo({ top: 0, behavior: "smooth" });
    setView(next);
  };

  return (
    <div class="app">
      <DeviceBar
        state={state}
        batteryColor={screen?.batteryColor ?? null}
        openSheet={sheet}
        onToggleSheet={(name) => setSheet((open) => (open === name ? null : name))}
        toolsRef={setTools}
        onShare={() => settingsLayer.openDialog("share")}
        onSupport={() => openDonationPage(support.donationUrl)}
        onDisconnect={() => void rigOps.disconnect()}
        {...BarOrnaments(seasons)}
      />
      {sheet && (
        <Sheet key={sheet} title={SHEET_TITLES[sheet]} anchor={tools} onClose={() => setSheet(null)}>
          <SheetContent sheet={sheet} state={state} layer={settingsLayer} />
        </Sheet>
      )}
      <main class={`app-main${state.connected ? " connected" : ""}`}>
        {state.connected ? (
          <ControlScreen state={state} screen={screen} vocabulary={vocabulary} />
        ) : (
          <ConnectScreen connecting={controls.connecting} onConnect={(type) => void rigOps.connect(type)} />
        )}
      </main>
      {view === "social" && <SocialView onClose={() => selectView("controller")} />}
      <ErrorToast error={controls.error} onClear={() => void rigOps.clearError()} />
      <AutomationNotice text={notice} />
      {loading?.shown && <LoadingOverlay state={loading} />}
      <SeasonalLayer seasons={seasons} />
      <BottomNav view={view} hidden={navHidden} onSelect={selectView} onToggleHidden={toggleNav} navRef={setNav}>
        {!navHidden && <WalkingCat bar={nav} view={view} seasons={seasons} />}
        <NavOrnaments seasons={seasons} />
      </BottomNav>
      <SupportPrompt support={support} />
      <ClaimDialog />
      <SettingsDialogs state={state} layer={settingsLayer} />
      <DeviceChooserHost />
      <UpdateDialog state={update} />
    </div>
  );
}
