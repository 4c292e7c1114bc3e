import { ConnectScreen } from "../screens/ConnectScreen";

export function App() {
  return (
    <main class="app-main">
      <ConnectScreen connecting={false} />
    </main>
  );
}
