import "@fontsource-variable/inter/wght.css";
import "@fontsource/jetbrains-mono/500.css";
import "@fontsource/jetbrains-mono/700.css";
import "./styles/tokens.css";
import "./styles/app.css";
import "./styles/control.css";
import "./styles/chooser.css";
import "./styles/settings.css";
import "./styles/seasonal.css";
import "./styles/social.css";
import "./styles/remote.css";
import { render } from "preact";
import { installKeyboardMarks } from "./shell/keyboardMarks";
import { App } from "./shell/App";
import { ErrorBoundary } from "./shell/ErrorBoundary";

installKeyboardMarks();

render(
  <ErrorBoundary>
    <App />
  </ErrorBoundary>,
  document.getElementById("root")!,
);
