import { CurvePreview } from "./CurvePreview";
import { LoadingBar } from "./LoadingBar";
import { ErrorLine } from "./PrivacyToggles";
import { social, type FriendDeviceState, type FriendProfileState, type FriendRigsState } from "./socialView";

function Picker({ device, profile }: { device: FriendDeviceState; profile: FriendProfileState }) {
  const picker = profile.picker!;
  return (
    <div class="slot-picker" role="group" aria-label={picker.label}>
      <span class="social-label">{picker.label}</span>
      {picker.slots.map((s) => (
        <button
          key={s.slot}
          type="button"
          class="slot-button"
          title={s.tooltip}
          aria-label={s.tooltip}
          disabled={s.disabled}
          onClick={() => void social("friend_copy", { id: device.id, from: profile.slot, to: s.slot })}
        >
          <span>{s.slot}</span>
          {s.name && <span class="slot-name">{s.name}</span>}
        </button>
      ))}
    </div>
  );
}

function Profile({ device, profile }: { device: FriendDeviceState; profile: FriendProfileState }) {
  return (
    <li class="friend-profile">
      <div class="friend-profile-head">
        <span class={`friend-profile-name${profile.named ? "" : " muted"}`}>{profile.name}</span>
        <span class="social-note">{profile.summary}</span>
        <button
          type="button"
          class="btn-small"
          aria-expanded={profile.pickerOpen}
          disabled={profile.copyDisabled}
          onClick={() => void social("friend_picker", { id: device.id, slot: profile.slot })}
        >
          {profile.copyLabel}
        </button>
      </div>
      <CurvePreview preview={profile.preview} />
      {profile.points.length > 0 && (
        <ul class="curve-points">
          {profile.points.map((p, i) => (
            <li key={i}>
              <span>{p.time}</span>
              <span>{p.temperature}</span>
            </li>
          ))}
        </ul>
      )}
      {profile.picker && <Picker device={device} profile={profile} />}
    </li>
  );
}

function Device({ device }: { device: FriendDeviceState }) {
  return (
    <li class="friend-device">
      <button
        type="button"
        class="friend-device-head"
        aria-expanded={device.open}
        onClick={() => void social("friend_rig_toggle", { id: device.id })}
      >
        <span class={`caret${device.open ? " open" : ""}`} aria-hidden="true">
          ▾
        </span>
        <span class="friend-device-title">{device.title}</span>
        <span class="social-note">{device.line}</span>
      </button>
      {device.open && (
        <div class="friend-device-body">
          {device.warning && <p class="social-note warn">{device.warning}</p>}
          {device.decodeNote ? (
            <p class="social-note">{device.decodeNote}</p>
          ) : (
            <ul class="friend-profiles">
              {device.profiles.map((p) => (
                <Profile key={p.slot} device={device} profile={p} />
              ))}
            </ul>
          )}
        </div>
      )}
    </li>
  );
}

/** A friend's rigs: it replaces the Profile screen until "← Back". */
export function FriendRigs({ view }: { view: FriendRigsState }) {
  return (
    <div class="social-profile friend-rigs">
      <button type="button" class="btn-link" onClick={() => void social("friend_rigs_back")}>
        ← Back
      </button>
      <h2 class="profile-title">{view.title}</h2>
      <ErrorLine text={view.error} />
      {view.loading && <LoadingBar label={view.loading} />}
      {view.empty && <p class="social-empty">{view.empty}</p>}
      {view.devices.length > 0 && (
        <ul class="friend-devices">
          {view.devices.map((d) => (
            <Device key={d.id} device={d} />
          ))}
        </ul>
      )}
    </div>
  );
}
