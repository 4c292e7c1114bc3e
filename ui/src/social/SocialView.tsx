import { useEffect } from "preact/hooks";
import { LoadingBar } from "./LoadingBar";
import { ErrorLine, PrivacyToggles } from "./PrivacyToggles";
import { SocialLeaderboard } from "./SocialLeaderboard";
import { SocialProfile } from "./SocialProfile";
import { social, useSocialView, type SocialViewState } from "./socialView";

const setPrivacy = (key: string, value: boolean) => void social("set_privacy", { key, value });

function NotConfigured() {
  return (
    <div class="social-pane">
      <h2>Not configured</h2>
      <p>
        This build has no backend URL and no anonymous key for Social. Add both to the build settings and restart the
        app.
      </p>
    </div>
  );
}

function Gate({ view }: { view: SocialViewState }) {
  return (
    <div class="social-pane">
      <ErrorLine text={view.error} />
      <h2>Off by default</h2>
      <p>
        Friends, leaderboards and shared profiles are opt in. Until you turn this on, no account exists and the app
        makes no network requests at all.
      </p>
      <ul class="social-promises">
        <li>No email, no password, no sign in with anything</li>
        <li>You get a display name and a friend code, nothing else</li>
        <li>Friends are added by code only, never from the leaderboard</li>
        <li>You choose what gets shared, and can delete everything later</li>
      </ul>
      <button type="button" class="btn-social" disabled={view.busy} onClick={() => void social("turn_on")}>
        {view.turnOnLabel}
      </button>
      <button type="button" class="btn-link" disabled={view.busy} onClick={() => void social("show_restore")}>
        I already have a recovery code
      </button>
    </div>
  );
}

function Restore({ view }: { view: SocialViewState }) {
  // The field shows the canonical form the application answers for what was typed; an answer
  // for an older keystroke is dropped.
  const onInput = async (event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    const typed = input.value;
    const canonical = await social("restore_input", { text: typed });
    if (typeof canonical === "string" && input.value === typed) input.value = canonical;
  };
  return (
    <div class="social-pane">
      <ErrorLine text={view.error} />
      <h2>Enter your recovery code</h2>
      <p>
        This signs this device in to an account you already made. You can be signed in on as many devices as you like
        at once.
      </p>
      <form
        class="restore-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (view.canSignIn) void social("sign_in");
        }}
      >
        <input
          class="code-field"
          aria-label="Recovery code"
          placeholder="XXXXX-XXXXX-XXXXX-XXXXX"
          autocapitalize="characters"
          autocomplete="off"
          autocorrect="off"
          spellcheck={false}
          defaultValue={view.restoreInput}
          onInput={onInput}
        />
        <button type="submit" class="btn-social" disabled={!view.canSignIn}>
          {view.signInLabel}
        </button>
      </form>
      <button type="button" class="btn-link" disabled={view.busy} onClick={() => void social("show_gate")}>
        Back
      </button>
    </div>
  );
}

function ShowCode({ view }: { view: SocialViewState }) {
  return (
    <div class="social-pane">
      <ErrorLine text={view.error} />
      <h2>Save this code</h2>
      <p>
        This is the only way back into your account on another phone, or on this one if you clear your browser data.
        There is no email to reset it with, so if you lose it the account is gone.
      </p>
      <p class="recovery-code-large" aria-label="Your recovery code">
        {view.code}
      </p>
      <button type="button" class="btn-social" onClick={() => void social("copy_code")}>
        {view.copyLabel}
      </button>
      <section class="social-section" aria-labelledby="show-code-privacy">
        <h3 id="show-code-privacy">Privacy</h3>
        <p class="social-note">All of these are yours to change later, under Profile.</p>
        <PrivacyToggles toggles={view.privacy ?? []} onChange={setPrivacy} />
      </section>
      <button type="button" class="btn-quiet" onClick={() => void social("code_saved")}>
        I've saved it
      </button>
    </div>
  );
}

function SignedIn({ view }: { view: SocialViewState }) {
  if (view.loading) return <LoadingBar />;
  if (view.tab === "profile" && view.profile) return <SocialProfile profile={view.profile} />;
  return view.board ? <SocialLeaderboard board={view.board} /> : null;
}

function Tabs({ tab }: { tab: "board" | "profile" }) {
  const tabs: ["board" | "profile", string][] = [
    ["board", "Leaderboard"],
    ["profile", "Profile"],
  ];
  return (
    <div class="social-tabs" role="tablist" aria-label="Social sections">
      {tabs.map(([key, label]) => (
        <button
          key={key}
          type="button"
          role="tab"
          aria-selected={tab === key}
          class={`social-tab${tab === key ? " active" : ""}`}
          onClick={() => void social("select_tab", { tab: key })}
        >
          {label}
        </button>
      ))}
    </div>
  );
}

function Pane({ view }: { view: SocialViewState }) {
  switch (view.pane) {
    case "notConfigured":
      return <NotConfigured />;
    case "checking":
      return <LoadingBar label="Checking your account…" />;
    case "restore":
      return <Restore view={view} />;
    case "showCode":
      return <ShowCode view={view} />;
    case "signedIn":
      return <SignedIn view={view} />;
    default:
      return <Gate view={view} />;
  }
}

/** The Social view: it covers the controller until closed; opening and leaving tell the application. */
export function SocialView({ onClose }: { onClose: () => void }) {
  const view = useSocialView();
  useEffect(() => {
    void social("open");
    return () => void social("close");
  }, []);
  return (
    <section class="social-view" aria-label="Social">
      <div class="app-main">
        <header class="social-header">
          <h1>Social</h1>
          <button type="button" class="social-close" aria-label="Back to controller" onClick={onClose}>
            ✕
          </button>
        </header>
        {view?.pane === "signedIn" && view.tab && <Tabs tab={view.tab} />}
        {view && <Pane view={view} />}
      </div>
    </section>
  );
}
