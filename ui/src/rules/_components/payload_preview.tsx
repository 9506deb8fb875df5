// ui/src/rules/_components/payload_preview.tsx - the size of the rules as the back end measures
// them against its bound, and the document itself on request.
import { useState } from "preact/hooks";
import { compactBytes, kMaxPayloadBytes } from "../../rules-editor-core";
import { useT } from "../../shared/i18n_context";

// "12.3 KiB"-style size with one decimal.
export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KiB`;
  return `${(bytes / (1024 * 1024)).toFixed(2)} MiB`;
}

export function PayloadPreview({ value }: { value: unknown }) {
  const t = useT();
  const [open, setOpen] = useState(false);
  const bytes = compactBytes(value);
  const over = bytes > kMaxPayloadBytes;
  return (
    <div class="qv-rules-payload" data-testid="rules-payload" data-bytes={bytes} data-over={over}>
      <span>
        {t("rules:payload.size", { size: formatBytes(bytes), limit: formatBytes(kMaxPayloadBytes) })}
      </span>
      {over && (
        <p class="qv-field-error" role="alert" data-testid="rules-payload-over">
          {t("rules:payload.too_large")}
        </p>
      )}
      <button type="button" class="qv-button qv-button-quiet" onClick={() => setOpen(!open)}>
        {t(open ? "rules:payload.hide" : "rules:payload.show")}
      </button>
      {open && <pre data-testid="rules-payload-json">{JSON.stringify(value, null, 2)}</pre>}
    </div>
  );
}
