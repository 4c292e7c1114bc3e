import type { ComponentChildren, Ref } from "preact";

export type View = "controller" | "social";

interface Props {
  view: View;
  hidden: boolean;
  onSelect: (view: View) => void;
  onToggleHidden: () => void;
  navRef?: Ref<HTMLElement>;
  /** What rides on the bar: the walking cat and seasonal ornaments. */
  children?: ComponentChildren;
}

const VIEWS: { view: View; label: string }[] = [
  { view: "controller", label: "Controller" },
  { view: "social", label: "Social" },
];

export function BottomNav({ view, hidden, onSelect, onToggleHidden, navRef, children }: Props) {
  return (
    <nav ref={navRef} class={`bottom-nav${hidden ? " hidden" : ""}`} aria-label="Main navigation">
      {children}
      <div class="nav-buttons" inert={hidden} aria-hidden={hidden}>
        {VIEWS.map((v) => (
          <button
            key={v.view}
            type="button"
            class={`nav-btn${view === v.view ? " active" : ""}`}
            data-nav={v.view}
            aria-current={view === v.view ? "page" : undefined}
            tabIndex={hidden ? -1 : undefined}
            onClick={() => onSelect(v.view)}
          >
            {v.label}
          </button>
        ))}
      </div>
      <button
        type="button"
        class="nav-toggle"
        aria-label={hidden ? "Show the navigation bar" : "Hide the navigation bar"}
        title={hidden ? "Show the bar" : "Hide the bar"}
        aria-expanded={!hidden}
        onClick={onToggleHidden}
      >
        {hidden ? "▴" : "▾"}
      </button>
    </nav>
  );
}
