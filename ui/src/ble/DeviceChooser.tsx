import { useEffect, useRef, useState } from "preact/hooks";
import { host } from "../host/host";
import { ChooserRow, mergeScan, ScanEvent, TEXTS } from "./chooserModel";
import { Dialog } from "../ui/Dialog";

interface ChooseRequest {
  requestId: number;
  services: string[];
}

interface StatusLine {
  requestId: number;
  status: string;
}

// Shows the device chooser whenever the application asks for a device ("ble:choose"), with the
// status line C++ keeps for that request ("ble:choose_status", which may come first). A newer
// request replaces an open one; the application has already ended the older one.
export function DeviceChooserHost() {
  const [request, setRequest] = useState<ChooseRequest | null>(null);
  const [line, setLine] = useState<StatusLine | null>(null);
  useEffect(() => {
    const stopRequests = host().on("ble:choose", (payload: ChooseRequest) =>
      setRequest({ requestId: payload.requestId, services: payload.services ?? [] }),
    );
    const stopLines = host().on("ble:choose_status", (payload: StatusLine) =>
      setLine({ requestId: payload.requestId, status: payload.status }),
    );
    return () => {
      stopRequests();
      stopLines();
    };
  }, []);
  if (!request) return null;
  const closed = () => setRequest((current) => (current?.requestId === request.requestId ? null : current));
  const status = line?.requestId === request.requestId ? line.status : "";
  return <DeviceChooser key={request.requestId} request={request} status={status} onClosed={closed} />;
}

interface Props {
  request: ChooseRequest;
  status: string;
  onClosed: () => void;
}

function DeviceChooser({ request, status, onClosed }: Props) {
  const { requestId } = request;
  const [rows, setRows] = useState<ChooserRow[]>([]);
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
    const stopListening = host().on("ble:scan", (event: ScanEvent) => {
      if (finished.current) return;
      rowsNow.current = mergeScan(rowsNow.current, event);
      setRows(rowsNow.current);
    });
    release.current = stopListening;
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
