import { call } from "../host/commands";
import { usePublished } from "../host/usePublished";
import { Dialog } from "../ui/Dialog";

interface ClaimState {
  open: boolean;
  title?: string;
  rigName?: string;
  body?: string;
  yesLabel?: string;
  noLabel?: string;
  neverLabel?: string;
  busy?: boolean;
}

/** "Is this your rig?": the backdrop does nothing, any other way of closing answers "No". */
export function ClaimDialog() {
  const claim = usePublished<ClaimState>("social_claim_state", "social:claim");
  if (!claim?.open) return null;
  const no = () => void call("social_claim_no");
  return (
    <Dialog
      open
      title={claim.title!}
      onClose={claim.busy ? undefined : no}
      keepBackdrop
      stackActions
      class="claim-dialog"
      actions={
        <>
          <button
            type="button"
            class="btn-primary"
            disabled={claim.busy}
            onClick={() => void call("social_claim_yes")}
          >
            {claim.yesLabel}
          </button>
          <div class="claim-secondary">
            <button type="button" class="btn-small" disabled={claim.busy} onClick={no}>
              {claim.noLabel}
            </button>
            <button
              type="button"
              class="btn-small"
              disabled={claim.busy}
              onClick={() => void call("social_claim_never")}
            >
              {claim.neverLabel}
            </button>
          </div>
        </>
      }
    >
      <p>
        <strong>{claim.rigName}</strong>
        <br />
        {claim.body}
      </p>
    </Dialog>
  );
}
