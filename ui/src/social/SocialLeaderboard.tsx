import { LoadingBar } from "./LoadingBar";
import { ErrorLine } from "./PrivacyToggles";
import { social, type BoardRowView, type BoardState, type BoardTab } from "./socialView";

function Segments({ label, tabs, command, arg }: { label: string; tabs: BoardTab[]; command: string; arg: string }) {
  return (
    <div class="social-tabs board-segments" role="tablist" aria-label={label}>
      {tabs.map((t) => (
        <button
          key={t.key}
          type="button"
          role="tab"
          aria-selected={t.selected}
          class={`social-tab${t.selected ? " active" : ""}`}
          onClick={() => void social(command, { [arg]: t.key })}
        >
          {t.label}
        </button>
      ))}
    </div>
  );
}

function Row({ row }: { row: BoardRowView }) {
  return (
    <li class={`social-board-row${row.me ? " social-board-me" : ""}`}>
      <span class="board-rank">
        {row.freshness && (
          <span
            class={`social-board-fresh social-board-fresh-${row.freshness.value}`}
            title={row.freshness.text}
            role="img"
            aria-label={row.freshness.text}
          />
        )}
        {row.rank}
      </span>
      <span class="board-who">
        <span class="board-name">{row.name}</span>
        {row.summary && <span class="board-summary">{row.summary}</span>}
      </span>
      {row.toggle && (
        <button
          type="button"
          class="btn-small board-toggle"
          aria-expanded={row.toggle.expanded}
          onClick={() => void social("board_toggle", { id: row.userId })}
        >
          {row.toggle.label}
        </button>
      )}
      {row.totals ? (
        <span class="board-numbers">
          <span>{row.totals.cycles}</span>
          <span>{row.totals.duration}</span>
        </span>
      ) : (
        <ul class="board-devices">
          {row.devices.map((d, i) => (
            <li key={i}>
              <span>{d.label}</span>
              <span>{d.cycles}</span>
              <span>{d.duration}</span>
            </li>
          ))}
        </ul>
      )}
    </li>
  );
}

/** The Leaderboard tab: scope and time range, then the rows in the backend's order. */
export function SocialLeaderboard({ board }: { board: BoardState }) {
  return (
    <div class="social-pane social-board" id="social-tab-panel" role="tabpanel" aria-label="Leaderboard">
      <Segments label="Leaderboard scope" tabs={board.scopes} command="board_scope" arg="scope" />
      <Segments label="Time range" tabs={board.windows} command="board_window" arg="window" />
      {board.note && <p class="social-note">{board.note}</p>}
      <ErrorLine text={board.error} />
      {board.loading ? (
        <LoadingBar label={board.loading} />
      ) : board.empty ? (
        <p class="social-empty">{board.empty}</p>
      ) : (
        <ol class="social-board-list">
          {board.rows.map((row) => (
            <Row key={row.userId} row={row} />
          ))}
        </ol>
      )}
    </div>
  );
}
