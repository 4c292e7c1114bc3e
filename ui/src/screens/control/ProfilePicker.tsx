import type { Vocabulary } from "../../profiles/vocabulary";

const WHITE = /^#f{3}(f{3})?$/i;

interface Props {
  profile: number;
  vocabulary: Vocabulary | null;
  onSelect: (profile: number) => void;
  /** Each profile's name, shown as its button's tooltip. */
  names?: (string | null)[];
}

export function ProfilePicker({ profile, vocabulary, onSelect, names }: Props) {
  return (
    <div class="profile-picker">
      <span class="field-label">Profile</span>
      <div class="profile-buttons">
        {(vocabulary?.profiles ?? []).map((n) => {
          const colors = vocabulary?.profileColors[n - 1];
          const active = n === profile;
          const outlined = active && colors && !WHITE.test(colors.text);
          return (
            <button
              key={n}
              type="button"
              class={`profile-btn${active ? " active" : ""}${outlined ? " outlined" : ""}`}
              style={colors ? { "--own-fill": colors.fill } : undefined}
              aria-pressed={active}
              title={names?.[n - 1] ?? undefined}
              onClick={() => onSelect(n)}
            >
              {n}
            </button>
          );
        })}
      </div>
    </div>
  );
}
