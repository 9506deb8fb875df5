// ui/src/voice/_components/simple_status.tsx - the voice runtime at a glance: whether the reader is
// on, paused or off, how much waits, the engine plan and the loaded engines, and the catalogue in
// force. While voice is not available it says why.
import { FormError } from "../../shared/form/field";
import { useLanguage, useT } from "../../shared/i18n_context";
import type { ResourceState } from "../../shared/resource";
import type { CatalogState, VoiceStatus } from "../_hooks/ipc";
import { catalogFailureKey, voiceError } from "../_hooks/ipc";

export function readerState(status: VoiceStatus | null): "off" | "paused" | "on" | "unknown" {
  if (status === null) return "unknown";
  if (!status.reader.enabled) return "off";
  return status.reader.paused ? "paused" : "on";
}

export function SimpleStatus({
  status,
  catalog,
}: {
  status: ResourceState<VoiceStatus>;
  catalog: CatalogState | null;
}) {
  const t = useT();
  const lang = useLanguage();
  const value = status.value;
  const state = readerState(value);
  const shown = catalog ?? value?.catalog ?? null;
  return (
    <section class="qv-voice-status" data-testid="voice-status" data-reader={state}>
      {value === null && status.error !== null && (
        <>
          <p class="qv-notice">{t("agent:voice.status.unavailable")}</p>
          <FormError error={voiceError(status.error)} />
        </>
      )}
      {value === null && status.error === null && <p class="qv-muted">{t("agent:voice.status.loading")}</p>}
      {value !== null && (
        <dl class="qv-voice-facts">
          <dt>{t("agent:voice.status.reader")}</dt>
          <dd data-testid="voice-reader-state">{t(`agent:voice.status.reader_${state}`)}</dd>
          <dt>{t("agent:voice.status.waiting")}</dt>
          <dd data-testid="voice-pending">{value.reader.pending + value.reader.in_flight}</dd>
          <dt>{t("agent:voice.status.plan")}</dt>
          <dd>
            {t("agent:voice.status.plan_value", {
              device: value.device,
              threads: value.threads,
              quality: t(`agent:voice.quality.${value.quality}`),
            })}
          </dd>
          <dt>{t("agent:voice.status.engines")}</dt>
          <dd data-testid="voice-engines">
            {value.engines.length === 0
              ? t("agent:voice.status.no_engine")
              : value.engines.map((e) => `${e.name} (${e.device})`).join(", ")}
          </dd>
          {shown !== null && (
            <>
              <dt>{t("agent:voice.status.catalog")}</dt>
              <dd data-testid="voice-catalog" data-origin={shown.origin}>
                {t(`agent:voice.catalog.origin_${shown.origin || "builtin"}`, { version: shown.catalog_version })}
                {shown.refreshed_at_ms !== null && (
                  <span class="qv-muted">
                    {" "}
                    {t("agent:voice.catalog.refreshed", {
                      time: new Date(shown.refreshed_at_ms).toLocaleTimeString(lang),
                    })}
                  </span>
                )}
                {shown.last_error !== null && (
                  <span
                    class="qv-field-error"
                    data-testid="voice-catalog-error"
                    data-code={shown.last_error.cause?.code ?? shown.last_error.kind}
                  >
                    {" "}
                    {t("agent:voice.catalog.failed", { detail: t(catalogFailureKey(shown.last_error)) })}
                  </span>
                )}
              </dd>
            </>
          )}
        </dl>
      )}
    </section>
  );
}
