// ui/src/overlays/card.tsx - one overlay of the list: its name, kind and design, the address the
// broadcasting software loads (built from the local API's port), and its edit, live and delete
// buttons. Deleting asks first.
import { useState } from "preact/hooks";
import { Dialog } from "../components/ui/dialog";
import type { CommandError } from "../shared/ipc";
import { FormError } from "../shared/form/field";
import { useLanguage, useT } from "../shared/i18n_context";
import {
  attempt,
  type ConfigView,
  designName,
  findKind,
  kindText,
  type Overlay,
  type OverlaysModel,
  pageUrl,
} from "./model";

interface CardProps {
  view: ConfigView;
  overlay: Overlay;
  model: OverlaysModel;
  onEdit(): void;
  onLive(): void;
  onDeleted(view: ConfigView): void;
}

export function OverlayCard({ view, overlay, model, onEdit, onLive, onDeleted }: CardProps) {
  const t = useT();
  const lang = useLanguage();
  const [asking, setAsking] = useState(false);
  const [busy, setBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  const [failure, setFailure] = useState<CommandError | null>(null);
  const kind = findKind(view, overlay.kind);
  const design = view.styles.find((style) => style.id === overlay.style);
  const address = pageUrl(view.port, overlay.id);
  const name = overlay.name !== "" ? overlay.name : t("agent:overlays.card.unnamed");

  const remove = async () => {
    setBusy(true);
    const [answer, error] = await attempt(() => model.remove(overlay.id));
    setBusy(false);
    setAsking(false);
    setFailure(error);
    if (answer !== null) onDeleted(answer);
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(address);
      setCopied(true);
    } catch {
      setCopied(false);
    }
  };

  return (
    <li class="qv-overlay-card" data-testid="overlay-card" data-overlay={overlay.id}>
      <h2 data-testid="overlay-name">{name}</h2>
      <p class="qv-overlay-meta">
        <span data-testid="overlay-kind">
          {kind !== undefined ? kindText(kind, lang, "name", kind.id) : t("agent:overlays.card.missing_kind")}
        </span>
        {design !== undefined && <span data-testid="overlay-design"> · {designName(design, lang)}</span>}
      </p>
      <div class="qv-overlay-address">
        <span>{t("agent:overlays.card.address")}</span>
        <input readOnly value={address} data-testid="overlay-address" onFocus={(e) => e.currentTarget.select()} />
        <button type="button" class="qv-button qv-button-quiet" onClick={() => void copy()}>
          {copied ? t("agent:overlays.card.copied") : t("agent:overlays.card.copy")}
        </button>
      </div>
      <FormError error={failure} />
      <div class="qv-overlay-buttons">
        <button
          type="button"
          class="qv-button"
          data-testid="overlay-edit"
          disabled={kind === undefined}
          onClick={onEdit}
        >
          {t("agent:overlays.card.edit")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="overlay-live"
          disabled={kind === undefined}
          onClick={onLive}
        >
          {t("agent:overlays.card.live")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="overlay-delete"
          onClick={() => setAsking(true)}
        >
          {t("agent:overlays.card.delete")}
        </button>
      </div>
      <Dialog
        open={asking}
        title={t("agent:overlays.card.delete")}
        onClose={() => setAsking(false)}
        testId="overlay-delete-dialog"
      >
        <p>{t("agent:overlays.card.delete_confirm", { name })}</p>
        <div class="qv-dialog-actions">
          <button
            type="button"
            class="qv-button"
            data-testid="overlay-delete-yes"
            disabled={busy}
            onClick={() => void remove()}
          >
            {t("agent:overlays.card.delete")}
          </button>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-autofocus
            disabled={busy}
            onClick={() => setAsking(false)}
          >
            {t("agent:overlays.cancel")}
          </button>
        </div>
      </Dialog>
    </li>
  );
}
