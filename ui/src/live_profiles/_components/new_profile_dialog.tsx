// ui/src/live_profiles/_components/new_profile_dialog.tsx - starting a new profile: a name and one
// of the agent's templates (empty, thanking gifts aloud, a rose pressing a key), in the UI's
// language. The agent's template document opens in the editor, not yet saved.
import { useState } from "preact/hooks";
import { Dialog } from "../../components/ui/dialog";
import { FormError } from "../../shared/form/field";
import { useLanguage, useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";
import type { EditorIpc } from "../_hooks/ipc";
import { kTemplateKinds, type TemplateKind } from "../templates";
import { type ProfileDoc, readDoc } from "./wizard_state";

export interface NewProfileDialogProps {
  open: boolean;
  ipc: EditorIpc;
  onClose(): void;
  onReady(doc: ProfileDoc): void;
}

export function NewProfileDialog({ open, ipc, onClose, onReady }: NewProfileDialogProps) {
  const t = useT();
  const lang = useLanguage();
  const [kind, setKind] = useState<TemplateKind>("blank");
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<CommandError | null>(null);
  const start = async (event: Event) => {
    event.preventDefault();
    setBusy(true);
    setError(null);
    try {
      const doc = readDoc(await ipc.template(kind, lang, name.trim()));
      setName("");
      onReady(doc);
    } catch (raw) {
      setError(toCommandError(raw));
    }
    setBusy(false);
  };
  return (
    <Dialog open={open} title={t("agent:live_profiles.new.title")} onClose={onClose} testId="lp-new-dialog">
      <form onSubmit={(event) => void start(event)}>
        <fieldset class="qv-lp-kinds">
          <legend>{t("agent:live_profiles.new.kind")}</legend>
          {kTemplateKinds.map((value) => (
            <label key={value} class="qv-check">
              <input
                type="radio"
                name="lp-template"
                value={value}
                data-testid={`lp-template-${value}`}
                checked={kind === value}
                onChange={() => setKind(value)}
              />
              <span>
                <strong>{t(`agent:live_profiles.new.kinds.${value}`)}</strong>
                <span class="qv-muted"> {t(`agent:live_profiles.new.kinds.${value}_help`)}</span>
              </span>
            </label>
          ))}
        </fieldset>
        <div class="qv-field">
          <label for="lp-new-name">{t("agent:live_profiles.new.name")}</label>
          <input
            id="lp-new-name"
            value={name}
            maxLength={80}
            data-autofocus
            onInput={(e) => setName(e.currentTarget.value)}
          />
          <p class="qv-muted qv-help">{t("agent:live_profiles.new.name_help")}</p>
        </div>
        <FormError error={error} />
        <p class="qv-actions">
          <button type="submit" class="qv-button" data-testid="lp-new-start" disabled={busy}>
            {t("agent:live_profiles.new.start")}
          </button>
          <button type="button" class="qv-button qv-button-quiet" onClick={onClose}>
            {t("agent:live_profiles.card.cancel")}
          </button>
        </p>
      </form>
    </Dialog>
  );
}
