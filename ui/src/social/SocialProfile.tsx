import { ErrorLine, PrivacyToggles } from "./PrivacyToggles";
import { FriendRigs } from "./FriendRigs";
import { FriendsTab } from "./FriendsTab";
import { RemoteAccess } from "./RemoteAccess";
import { RigsSyncTab } from "./RigsSyncTab";
import { useEchoField } from "./useEchoField";
import { social, type AccountTab, type ProfileState } from "./socialView";

const setPrivacy = (key: string, value: boolean) => void social("set_privacy", { key, value });

function DisplayName({ account, busy }: { account: AccountTab; busy: boolean }) {
  const { field, onInput } = useEchoField(account.nameInput, (text) => void social("name_input", { text }));
  return (
    <section class="social-section" aria-labelledby="profile-name">
      <h3 id="profile-name">Display name</h3>
      <p class="social-note">{account.nameMessage}</p>
      <form
        class="name-form"
        onSubmit={(e) => {
          e.preventDefault();
          if (account.canRequest) void social("request_name");
        }}
      >
        <input
          ref={field}
          class="name-field"
          aria-label="Display name to request"
          aria-describedby={account.nameError ? "profile-name-error" : undefined}
          placeholder="Pick a name"
          maxLength={account.nameMaxLength}
          disabled={busy}
          onInput={onInput}
        />
        <button type="submit" class="btn-social" disabled={!account.canRequest}>
          Request
        </button>
      </form>
      {account.nameError && (
        <p id="profile-name-error" class="field-error">
          {account.nameError}
        </p>
      )}
    </section>
  );
}

function RecoveryCode({ account }: { account: AccountTab }) {
  const recovery = account.recovery;
  if (!recovery) return null;
  return (
    <section class="social-section" aria-labelledby="profile-recovery">
      <h3 id="profile-recovery">Recovery code</h3>
      <p class="recovery-code" aria-label={recovery.shown ? "Recovery code" : "Recovery code, hidden"}>
        {recovery.text}
      </p>
      <div class="social-row">
        <button type="button" class="btn-small" onClick={() => void social("recovery_toggle")}>
          {recovery.toggleLabel}
        </button>
        <button type="button" class="btn-small" onClick={() => void social("recovery_copy")}>
          {recovery.copyLabel}
        </button>
      </div>
      <p class="social-note">The only way back in on another phone. There's no email to reset it.</p>
    </section>
  );
}

function LeaveAccount({ account, busy }: { account: AccountTab; busy: boolean }) {
  return (
    <section class="social-section leave-account" aria-label="Leave">
      <button type="button" class="btn-quiet" disabled={busy} onClick={() => void social("sign_out")}>
        Sign out this device
      </button>
      {!account.deleteOpen ? (
        <button type="button" class="btn-link danger" disabled={busy} onClick={() => void social("delete_open")}>
          Delete my account
        </button>
      ) : (
        <div class="delete-box" role="group" aria-label="Delete my account">
          <p>
            This erases your profile, devices, stats, friends and leaderboard entries everywhere. It cannot be undone.
          </p>
          <div class="social-row">
            <button type="button" class="btn-delete" disabled={busy} onClick={() => void social("delete_confirm")}>
              {account.deleteLabel}
            </button>
            <button type="button" class="btn-small" disabled={busy} onClick={() => void social("delete_cancel")}>
              Cancel
            </button>
          </div>
        </div>
      )}
    </section>
  );
}

function Account({ profile }: { profile: ProfileState }) {
  const { account, busy } = profile;
  return (
    <>
      <DisplayName account={account} busy={busy} />
      <section class="social-section" aria-labelledby="profile-privacy">
        <h3 id="profile-privacy">Privacy</h3>
        <PrivacyToggles toggles={account.privacy} onChange={setPrivacy} />
      </section>
      <RecoveryCode account={account} />
      <LeaveAccount account={account} busy={busy} />
    </>
  );
}

/** The Profile screen: its section bar, the error line and notice, and the chosen section. */
export function SocialProfile({ profile }: { profile: ProfileState }) {
  if (profile.friendRigs) return <FriendRigs view={profile.friendRigs} />;
  return (
    <div class="social-profile">
      <h2 class="profile-title">{profile.title}</h2>
      <div class="social-tabs sections" role="tablist" aria-label="Profile sections">
        {profile.sections.map((s) => (
          <button
            key={s.key}
            type="button"
            role="tab"
            aria-selected={s.selected}
            class={`social-tab${s.selected ? " active" : ""}`}
            onClick={() => void social("profile_section", { section: s.key })}
          >
            {s.label}
            {s.badge && (
              <>
                <span class="tab-badge" aria-hidden="true">
                  {s.badge.count}
                </span>
                <span class="visually-hidden">{s.badge.label}</span>
              </>
            )}
          </button>
        ))}
      </div>
      <ErrorLine text={profile.error} />
      {profile.notice && (
        <p class="social-notice" role="status">
          {profile.notice}
        </p>
      )}
      <div class="social-pane" role="tabpanel" aria-label={profile.sections.find((s) => s.selected)?.label}>
        {profile.section === "account" ? (
          <Account profile={profile} />
        ) : profile.section === "rigs" && profile.rigs ? (
          <RigsSyncTab rigs={profile.rigs} busy={profile.busy} />
        ) : profile.section === "friends" && profile.friends ? (
          <FriendsTab tab={profile.friends} busy={profile.busy} />
        ) : profile.section === "advanced" ? (
          <RemoteAccess />
        ) : (
          <p class="social-empty">{profile.emptyText}</p>
        )}
      </div>
    </div>
  );
}
