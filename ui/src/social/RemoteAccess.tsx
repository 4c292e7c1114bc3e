import { useEffect } from "preact/hooks";
import { Switch } from "../ui/Switch";
import { ErrorLine } from "./PrivacyToggles";
import { remote, useRemoteAccess, type RemoteAccessState } from "./remoteAccess";
import { useEchoField } from "./useEchoField";

function Warning({ state }: { state: RemoteAccessState }) {
  return (
    <section class="remote-warning" aria-labelledby="remote-warning-title">
      <h3 id="remote-warning-title">Not for most people</h3>
      <p>
        Remote control lets other software control your rig through this app. Anything holding one of your keys can
        change temps, modes, curves and lights, and a Fire key can start a session with nobody in the room.
      </p>
      <ul>
        <li>If a key leaks, whoever has it can do the same. Treat it like a password.</li>
        <li>Never leave the rig on its own, or near anything that can burn, while this is on.</li>
        <li>Only give Fire to something you wrote or fully trust, like your own Home Assistant.</li>
        <li>Delete keys you aren't using.</li>
      </ul>
      <p>
        Commands follow the same rules as the buttons in this app, and the rig's own limits still apply. It only works
        while this app is open and connected, and a note pops up at the top every time one comes in. If you don't know
        what an API key is, leave this off.
      </p>
      <label class="remote-ack">
        <input
          type="checkbox"
          checked={state.acknowledged}
          onChange={(e) => {
            const box = e.currentTarget as HTMLInputElement;
            const wanted = box.checked;
            box.checked = state.acknowledged;
            void remote("set_ack", { value: wanted });
          }}
        />
        <span>I understand, and I'm responsible for what my keys do</span>
      </label>
    </section>
  );
}

function Switches({ state }: { state: RemoteAccessState }) {
  const { local, cloud } = state;
  return (
    <section class="social-section" aria-labelledby="remote-access-title">
      <h3 id="remote-access-title">Remote access</h3>
      <div class="remote-row">
        <span class="remote-row-name">Local</span>
        <span class="remote-count">{local.count}</span>
        <Switch
          checked={local.on}
          label="Local"
          disabled={state.switchesDisabled}
          onChange={(value) => void remote("set_local", { value })}
        />
      </div>
      <p class="social-note">
        This machine only, over 127.0.0.1. No API key: overlays just add ?local=1 to the URL. Unlimited calls.
      </p>
      {local.on && local.address && (
        <div class="remote-local">
          <code class="remote-code">{local.address}</code>
          <p class="social-note">
            Scripts that <strong>send commands</strong> pass this local token in the request body; reads don't need
            it.
          </p>
          <div class="social-row">
            <code class="remote-code remote-token">{local.token}</code>
            <button type="button" class="btn-small" onClick={() => void remote("copy", { what: "token" })}>
              {local.copyLabel}
            </button>
          </div>
        </div>
      )}
      <div class="remote-row">
        <span class="remote-row-name">Cloud</span>
        <span class={`remote-count${cloud.level ? ` remote-count-${cloud.level}` : ""}`}>{cloud.count}</span>
        <Switch
          checked={cloud.on}
          label="Cloud"
          disabled={state.switchesDisabled}
          onChange={(value) => void remote("set_cloud", { value })}
        />
      </div>
      <p class="social-note">
        Control from anywhere through the API with a key. Capped at 500 calls a day (commands and state checks), resets
        at midnight UTC. Turn it off and keys stop working here straight away.
      </p>
    </section>
  );
}

function NewKey({ state }: { state: RemoteAccessState }) {
  const made = state.newKey;
  if (!made) return null;
  return (
    <div class="remote-new-key" role="group" aria-label="New key">
      <p>{made.title}</p>
      <code class="remote-code remote-new-key-text">{made.key}</code>
      <div class="social-row">
        <button type="button" class="btn-small" onClick={() => void remote("copy", { what: "key" })}>
          {made.copyLabel}
        </button>
        <button type="button" class="btn-small" onClick={() => void remote("new_key_done")}>
          Done
        </button>
      </div>
    </div>
  );
}

function KeyList({ state }: { state: RemoteAccessState }) {
  const { keys, busy } = state;
  if (keys.loading) return <p class="social-note">Loading…</p>;
  if (keys.empty) return <p class="social-note">{keys.empty}</p>;
  return (
    <ul class="remote-keys">
      {keys.rows.map((k) => (
        <li key={k.id} class="remote-key">
          <div>
            <span class="remote-key-name">{k.name}</span>
            <span class="social-note">{k.line}</span>
          </div>
          {k.confirming ? (
            <div class="social-row">
              <button type="button" class="btn-danger" disabled={busy} onClick={() => void remote("confirm_delete")}>
                Delete
              </button>
              <button type="button" class="btn-small" disabled={busy} onClick={() => void remote("keep")}>
                Keep
              </button>
            </div>
          ) : (
            <button
              type="button"
              class="btn-small"
              aria-label={`Delete ${k.name}`}
              disabled={busy}
              onClick={() => void remote("ask_delete", { id: k.id })}
            >
              Delete
            </button>
          )}
        </li>
      ))}
    </ul>
  );
}

function KeyForm({ state }: { state: RemoteAccessState }) {
  const { form, busy } = state;
  const { field, onInput } = useEchoField(form.name, (text) => void remote("key_name", { text }));
  return (
    <form
      class="remote-key-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (form.canMake) void remote("make_key");
      }}
    >
      <input
        class="name-field"
        aria-label="Key name"
        placeholder="Name it, like Home Assistant"
        ref={field}
        maxLength={form.maxLength}
        disabled={busy}
        onInput={onInput}
      />
      <div class="remote-scopes" role="radiogroup" aria-label="What the key can do">
        {form.scopes.map((s) => (
          <button
            key={s.value}
            type="button"
            role="radio"
            aria-checked={s.selected}
            class={`social-tab${s.selected ? " active" : ""}`}
            disabled={busy}
            onClick={() => void remote("key_scope", { scope: s.value })}
          >
            {s.label}
          </button>
        ))}
      </div>
      <p class="social-note">{form.note}</p>
      <button type="submit" class="btn-social" disabled={!form.canMake}>
        Make key
      </button>
      {form.limitNote && <p class="social-note">{form.limitNote}</p>}
    </form>
  );
}

function UsingIt({ state }: { state: RemoteAccessState }) {
  const using = state.using;
  if (!using) return null;
  return (
    <section class="social-section" aria-labelledby="remote-using-title">
      <h3 id="remote-using-title">Using it</h3>
      <div class="remote-row">
        <span class="remote-row-name">Address</span>
        <button type="button" class="btn-small" onClick={() => void remote("copy", { what: "address" })}>
          {using.copyLabel}
        </button>
      </div>
      <code class="remote-code">{using.address}</code>
      <p class="social-note">
        <code>GET /v1/state</code> for the rig's state, <code>POST /v1/command</code> to send one. Full docs, examples
        and an OBS script are at <strong>docs/local-api.md</strong>.
      </p>
      <pre class="remote-example" tabIndex={0}>
        {using.example}
      </pre>
    </section>
  );
}

function RecentCommands({ state }: { state: RemoteAccessState }) {
  const { commands, busy } = state;
  return (
    <section class="social-section" aria-labelledby="remote-recent-title">
      <div class="remote-row">
        <h3 id="remote-recent-title">Recent commands</h3>
        <button type="button" class="btn-small" disabled={busy} onClick={() => void remote("refresh")}>
          Refresh
        </button>
      </div>
      {commands.empty ? (
        <p class="social-note">{commands.empty}</p>
      ) : (
        <ul class="remote-commands">
          {commands.rows.map((c) => (
            <li key={c.id} class="remote-command">
              <div>
                <span class="remote-command-title">{c.title}</span>
                <span class="social-note">{c.line}</span>
              </div>
              <span class={c.statusClass}>{c.badge}</span>
            </li>
          ))}
        </ul>
      )}
      <p class="social-note">
        Shows the last 15 minutes; older commands are deleted. “Missed” means the app wasn't listening, so it was
        dropped rather than run late.
      </p>
    </section>
  );
}

/** The Advanced tab: the Remote access section. */
export function RemoteAccess() {
  const state = useRemoteAccess();
  useEffect(() => {
    void remote("open");
    return () => void remote("close");
  }, []);
  if (!state) return null;
  return (
    <div class="remote-access">
      <Warning state={state} />
      <Switches state={state} />
      <ErrorLine text={state.error} />
      <section class="social-section" aria-labelledby="remote-keys-title">
        <h3 id="remote-keys-title">API keys</h3>
        <NewKey state={state} />
        <KeyList state={state} />
        <KeyForm state={state} />
      </section>
      <UsingIt state={state} />
      <RecentCommands state={state} />
    </div>
  );
}
