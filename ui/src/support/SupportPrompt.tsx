import angryFace from "../seasonal/art/angry.png";
import { Dialog } from "../ui/Dialog";
import { answerSupport, openDonationPage, type SupportState } from "./support";

/** The one-time question after the third session. Escape answers "no"; the backdrop does nothing. */
export function SupportPrompt({ support }: { support: SupportState }) {
  const yes = async () => {
    await answerSupport("yes");
    openDonationPage(support.donationUrl);
  };
  const no = () => void answerSupport("no");
  return (
    <Dialog
      open={support.open}
      title="support tamsel?"
      onClose={no}
      keepBackdrop
      stackActions
      class="support-dialog"
      actions={
        <>
          <button type="button" class="btn-primary" onClick={() => void yes()}>
            buy tamsel a dab
          </button>
          <button type="button" class="support-refuse" onClick={no}>
            <img src={angryFace} alt="" width={16} height={16} />
            <span>no i hate tamsel</span>
          </button>
        </>
      }
    >
      <p>This app was made for free by tamsel. Want to show some love?</p>
    </Dialog>
  );
}
