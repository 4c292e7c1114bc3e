import "@fontsource-variable/inter/wght.css";
import "@fontsource/jetbrains-mono/500.css";
import "@fontsource/jetbrains-mono/700.css";
import "./styles/tokens.css";
import "./styles/app.css";
import { render } from "preact";
import { App } from "./shell/App";
import { ErrorBoundary } from "./shell/ErrorBoundary";

render(
  <ErrorBoundary>
    <App />
  </ErrorBoundary>,
  document.getElementById("root")!,
);
