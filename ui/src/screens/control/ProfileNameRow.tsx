import { useEffect, useRef } from "preact/hooks";
import { call } from "../../host/commands";
import { usePublished } from "../../host/usePublished";

export interface ProfileNameRowState {
  visible: boolean;
  tooltips: (string | null)[];
  label?: string;
  value?: string;
  editing?: boolean;
  placeholder?: string;
  tooltip?: string | null;
  maxLength?: number;
  disabled?: boolean;
  mark?: { state: string; symbol: string; label: string | null };
}

/** The names of the rig's profiles as the application publishes them (row and button tooltips). */
export function useProfileNames(): ProfileNameRowState | null {
  return usePublished<ProfileNameRowState>("profile_name_row_state", "profile_name:row");
}

/**
 * The one-line name editor under the profile buttons. Focus starts an edit, typing goes to the
 * application, leaving the field ends it (Return leaves the field), Escape drops it.
 */
export function ProfileNameRow({ row, profile }: { row: ProfileNameRowState; profile: number }) {
  const field = useRef<HTMLInputElement>(null);
  // A new active profile ends the edit: the field loses focus.
  useEffect(() => field.current?.blur(), [profile]);
  useEffect(() => {
    if (field.current && !row.editing) field.current.value = row.value ?? "";
  }, [row.value, row.editing]);
  const mark = row.mark!;
  return (
    <div class="profile-name-row">
      <label for="profile-name-field">{row.label}</label>
      <input
        ref={field}
        id="profile-name-field"
        type="text"
        enterkeyhint="done"
        autocomplete="off"
        autocorrect="off"
        autocapitalize="off"
        spellcheck={false}
        maxLength={row.maxLength}
        placeholder={row.placeholder}
        title={row.tooltip ?? undefined}
        disabled={row.disabled}
        defaultValue={row.value}
        onFocus={() => void call("profile_name_edit_start")}
        onInput={(e) => void call("profile_name_edit_input", { text: (e.currentTarget as HTMLInputElement).value })}
        onBlur={() => void call("profile_name_edit_end")}
        onKeyDown={(e) => {
          if (e.key === "Enter") (e.currentTarget as HTMLInputElement).blur();
          if (e.key === "Escape") {
            void call("profile_name_edit_cancel");
            (e.currentTarget as HTMLInputElement).blur();
          }
        }}
      />
      <span
        class={`profile-name-state ${mark.state}`}
        role="status"
        aria-label={mark.label ?? undefined}
        title={mark.label ?? undefined}
      >
        {mark.symbol}
      </span>
    </div>
  );
}
