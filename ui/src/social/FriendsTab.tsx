import type { ComponentChildren } from "preact";
import { currentSeasons } from "../seasonal/season";
import { LoadingBar } from "./LoadingBar";
import { social, type FriendList, type FriendRow, type FriendsTabState } from "./socialView";

function CodeForm({ tab, busy }: { tab: FriendsTabState; busy: boolean }) {
  // The field shows the form the application answers for what was typed (capitals, at most 8).
  const onInput = async (event: Event) => {
    const input = event.currentTarget as HTMLInputElement;
    const typed = input.value;
    const shown = await social("friend_code_input", { text: typed, halloween: currentSeasons().halloween });
    if (typeof shown === "string" && input.value === typed) input.value = shown;
  };
  const onSubmit = async (event: Event) => {
    event.preventDefault();
    const form = event.currentTarget as HTMLFormElement;
    const outcome = await social("friend_add");
    if (outcome === "nothing") return;
    form.reset();
    if (outcome === "spooky") window.dispatchEvent(new Event("vorpin:spooky"));
  };
  return (
    <form class="friend-add" onSubmit={onSubmit}>
      <input
        class="code-field friend-code-field"
        aria-label="Friend code"
        placeholder="Add by code"
        maxLength={tab.codeMaxLength}
        autocapitalize="characters"
        autocomplete="off"
        autocorrect="off"
        spellcheck={false}
        defaultValue={tab.codeInput}
        disabled={busy}
        onInput={onInput}
      />
      <button type="submit" class="btn-social" disabled={!tab.canAdd}>
        Add
      </button>
    </form>
  );
}

function Rows({ rows, children }: { rows: FriendRow[]; children: (row: FriendRow) => ComponentChildren }) {
  return (
    <ul class="friend-list">
      {rows.map((row) => (
        <li key={row.id} class="friend-row">
          <span class="friend-name">{row.name}</span>
          <span class="friend-actions">{children(row)}</span>
        </li>
      ))}
    </ul>
  );
}

function Requests({ list, busy }: { list: FriendList; busy: boolean }) {
  return (
    <section class="social-section" aria-labelledby="friends-requests">
      <h3 id="friends-requests">{list.heading}</h3>
      <Rows rows={list.rows}>
        {(row) => (
          <>
            <button type="button" class="btn-small" disabled={busy} onClick={() => void social("friend_accept", { id: row.id })}>
              Accept
            </button>
            <button type="button" class="btn-small" disabled={busy} onClick={() => void social("friend_remove", { id: row.id })}>
              Decline
            </button>
          </>
        )}
      </Rows>
    </section>
  );
}

/** The Friends tab: the user's code, adding by code, requests, friends and sent requests. */
export function FriendsTab({ tab, busy }: { tab: FriendsTabState; busy: boolean }) {
  return (
    <>
      <section class="social-section" aria-labelledby="friends-code">
        <h3 id="friends-code">Friends</h3>
        <div class="social-row friend-code-row">
          <span class="social-label">Your code</span>
          <span class="friend-code">{tab.code.value}</span>
          <button type="button" class="btn-small" onClick={() => void social("friend_copy_code")}>
            {tab.code.copyLabel}
          </button>
        </div>
        <p class="social-note">{tab.code.note}</p>
        <CodeForm tab={tab} busy={busy} />
      </section>
      {tab.loading && <LoadingBar label={tab.loading} />}
      {tab.requests && <Requests list={tab.requests} busy={busy} />}
      <section class="social-section" aria-labelledby="friends-list">
        <div class="friend-heading">
          <h3 id="friends-list">{tab.heading}</h3>
          <button
            type="button"
            class="btn-small"
            disabled={tab.refresh.disabled}
            onClick={() => void social("friends_refresh")}
          >
            {tab.refresh.label !== "Refresh" && <span class="visually-hidden">Refresh </span>}
            {tab.refresh.label}
          </button>
        </div>
        {tab.empty && <p class="social-empty">{tab.empty}</p>}
        <Rows rows={tab.friends}>
          {(row) => (
            <>
              <button
                type="button"
                class="btn-small"
                disabled={busy}
                onClick={() => void social("friend_rigs_open", { id: row.id })}
              >
                Profiles
              </button>
              <button
                type="button"
                class="btn-small danger"
                disabled={busy}
                onClick={() => void social("friend_remove", { id: row.id })}
              >
                Remove
              </button>
            </>
          )}
        </Rows>
      </section>
      {tab.sent && (
        <section class="social-section" aria-labelledby="friends-sent">
          <h3 id="friends-sent">{tab.sent.heading}</h3>
          <Rows rows={tab.sent.rows}>
            {(row) => (
              <>
                <span class="social-note friend-waiting">Waiting</span>
                <button
                  type="button"
                  class="btn-small"
                  disabled={busy}
                  onClick={() => void social("friend_remove", { id: row.id })}
                >
                  Cancel
                </button>
              </>
            )}
          </Rows>
        </section>
      )}
    </>
  );
}
