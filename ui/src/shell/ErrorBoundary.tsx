import { Component, type ComponentChildren } from "preact";

interface Props {
  children: ComponentChildren;
}
interface State {
  error: Error | null;
}

// Any rendering failure below replaces the whole page with this one, so the user always has a way back.
export class ErrorBoundary extends Component<Props, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: unknown) {
    console.error(error);
  }

  private reload = () => {
    this.setState({ error: null });
    window.location.reload();
  };

  render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div class="error-boundary" role="alert">
        <h1>Something went wrong</h1>
        <pre>{error.message}</pre>
        <button type="button" onClick={this.reload}>
          Reload
        </button>
      </div>
    );
  }
}
