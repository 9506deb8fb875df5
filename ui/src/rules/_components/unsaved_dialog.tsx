// ui/src/rules/_components/unsaved_dialog.tsx - the answer to a quit held by unsaved rules.
import { Dialog } from "../../components/ui/dialog";
import { useT } from "../../shared/i18n_context";
import type { QuitAnswer } from "../_hooks/use_unsaved_guard";

export function UnsavedDialog({ open, saving, onAnswer }: { open: boolean; saving: boolean; onAnswer(answer: QuitAnswer): void }) {
  const t = useT();
  return (
    <Dialog open={open} title={t("rules:unsaved.title")} onClose={() => onAnswer("stay")} testId="rules-unsaved-dialog">
      <p>{t("rules:unsaved.body")}</p>
      <div class="qv-dialog-actions">
        <button type="button" class="qv-button" data-autofocus data-testid="rules-unsaved-save" disabled={saving} onClick={() => onAnswer("save")}>
          {t("rules:unsaved.save")}
        </button>
        <button type="button" class="qv-button qv-button-quiet" data-testid="rules-unsaved-discard" disabled={saving} onClick={() => onAnswer("discard")}>
          {t("rules:unsaved.discard")}
        </button>
        <button type="button" class="qv-button qv-button-quiet" data-testid="rules-unsaved-stay" disabled={saving} onClick={() => onAnswer("stay")}>
          {t("rules:unsaved.stay")}
        </button>
      </div>
    </Dialog>
  );
}
