import { useEffect, useRef, useState } from "preact/hooks";
import { host } from "../host/host";
import { ChooserRow, mergeScan, ScanEvent, TEXTS } from "./chooserModel";
import { Dialog } from "../ui/Dialog";

interface ChooseRequest {
  requestId: number;
  services: string[];
  /** When "nothing found" shows if no device has, as C++ sets it. */
  nothingFoundAfterMs: number;
}

// Shows the device chooser whenever the application asks for a device ("ble:choose"). A newer
// request replaces an open one; the application has already ended the older one.
export function DeviceChooserHost() {
  const [request, setRequest] = useState<ChooseRequest | null>(null);
  useEffect(
    () =>
      host().on("ble:choose", (payload: ChooseRequest) =>
        setRequest({
          requestId: payload.requestId,
          services: payload.services ?? [],
          nothingFoundAfterMs: payload.nothingFoundAfterMs,
        }),
      ),
    [],
  );
  if (!request) return null;
  const closed = () => setRequest((current) => (current?.requestId === request.requestId ? null : current));
  return <DeviceChooser key={request.requestId} request={request} onClosed={closed} />;
}

interface Props {
  request: ChooseRequest;
  onClosed: () => void;
}

function DeviceChooser({ request, onClosed }: Props) {
  const { requestId } = request;
  const [rows, setRows] = useState<ChooserRow[]>([]);
  const [status, setStatus] = useState<string>(TEXTS.scanning);
  const rowsNow = useRef<ChooserRow[]>([]);
  const finished = useRef(false);
  const release = useRef<() => void>(() => {});

  // Ends the chooser exactly once: stops listening and scanning, then gives the answer.
  const finish = (answer: () => Promise<unknown>) => {
    if (finished.current) return;
    finished.current = true;
    release.current();
    host()
      .invoke("ble_scan_stop")
      .catch(() => {});
    answer().catch(() => {});
    onClosed();
  };
  const pick = (row: ChooserRow) =>
    finish(() => host().invoke("ble_choose_pick", { requestId, deviceId: row.deviceId, name: row.name }));
  const cancel = () => finish(() => host().invoke("ble_choose_cancel", { requestId }));

  useEffect(() => {
    const timer = setTimeout(() => {
      if (rowsNow.current.length === 0) setStatus(TEXTS.nothingFound);
    }, request.nothingFoundAfterMs);
    const stopListening = host().on("ble:scan", (event: ScanEvent) => {
      if (finished.current) return;
      const { rows: next, added } = mergeScan(rowsNow.current, event);
      rowsNow.current = next;
      setRows(next);
      if (added) setStatus(TEXTS.pick);
    });
    release.current = () => {
      clearTimeout(timer);
      stopListening();
    };
    host()
      .invoke("ble_scan_start", { services: request.services.map((s) => s.toLowerCase()) })
      .catch((error: Error) => {
        if (finished.current) return;
        finished.current = true;
        release.current(); // the scan never started: nothing to stop
        host()
          .invoke("ble_choose_cancel", { requestId, error: error.message })
          .catch(() => {});
        onClosed();
      });

    return () => {
      if (finished.current) return;
      finished.current = true;
      release.current();
    };
  }, []);

  // The shared dialog: Escape, a press on the overlay and Cancel all cancel; Tab stays inside.
  return (
    <Dialog
      open
      title={TEXTS.title}
      onClose={cancel}
      class="ble-picker"
      actions={
        <button type="button" class="ble-picker-cancel" onClick={cancel}>
          {TEXTS.cancel}
        </button>
      }
    >
      <p class="ble-picker-status" role="status">
        {status}
      </p>
      <div class="ble-picker-list">
        {rows.map((row) => (
          <button type="button" class="ble-picker-row" key={row.deviceId} onClick={() => pick(row)}>
            <span>{row.name || TEXTS.unnamed}</span>
            <span class="ble-picker-signal">{row.signal}</span>
          </button>
        ))}
      </div>
    </Dialog>
  );
}
