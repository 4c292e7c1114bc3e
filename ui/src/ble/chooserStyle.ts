// The chooser's style sheet, added to the page once.
const STYLE_ID = "ble-picker-css";

const CSS = `
.ble-picker {
  display: flex;
  flex-direction: column;
  max-width: 360px;
  max-height: min(480px, 90vh);
}
.ble-picker .dialog-body {
  flex: 1;
  min-height: 0;
  display: flex;
  flex-direction: column;
  gap: 8px;
}
.ble-picker-status {
  margin: 0;
  font-size: 13px;
  color: var(--muted, #8a90a0);
}
.ble-picker-list {
  flex: 1;
  min-height: 0;
  overflow-y: auto;
  display: flex;
  flex-direction: column;
  gap: 6px;
}
.ble-picker-row {
  width: 100%;
  display: flex;
  align-items: center;
  justify-content: space-between;
  gap: 12px;
  padding: 12px;
  border-radius: 10px;
  border: 1px solid var(--line, rgba(255, 255, 255, 0.07));
  background: var(--surface-2, #1d212c);
  color: inherit;
  font-size: 15px;
  text-align: left;
  cursor: pointer;
}
.ble-picker-row:hover,
.ble-picker-row:focus-visible {
  background: var(--raised, #262b38);
  outline: 2px solid var(--accent, #a855f7);
  outline-offset: -2px;
}
.ble-picker-signal {
  font-size: 12px;
  color: var(--muted, #8a90a0);
  flex-shrink: 0;
}
.ble-picker-actions {
  display: flex;
  justify-content: flex-end;
}
.ble-picker-cancel {
  padding: 8px 14px;
  border-radius: 10px;
  border: 1px solid var(--line, rgba(255, 255, 255, 0.07));
  background: transparent;
  color: inherit;
  font-size: 14px;
  cursor: pointer;
}
.ble-picker-cancel:hover,
.ble-picker-cancel:focus-visible {
  background: var(--raised, #262b38);
}
`;

export function ensureChooserStyle(): void {
  if (document.getElementById(STYLE_ID)) return;
  const style = document.createElement("style");
  style.id = STYLE_ID;
  style.textContent = CSS;
  document.head.appendChild(style);
}
