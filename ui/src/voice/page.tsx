// ui/src/voice/page.tsx - the "voice" screen: the runtime's status, then tabs for the chat reader
// (what it says now, its queue, a text to say, its settings), the reader presets, the language
// packs (download with progress, cancel, delete), the tests (benchmark and calibration, the
// moderation preview, the chat simulation) and the machine (devices, catalogue, credits).
import "../styles/voice.css";
import { useState } from "preact/hooks";
import { useServices } from "../app/services_context";
import { Tabs } from "../components/ui/tabs";
import { FormError } from "../shared/form/field";
import { useT } from "../shared/i18n_context";
import type { CommandError } from "../shared/ipc";
import { attempt, type Lang, type LanguageStatus, type Quality, type VoiceStatus } from "./_hooks/ipc";
import { createVoiceIpcExt } from "./_hooks/ipc_ext";
import { type HardwareModel, useHardware } from "./_hooks/use_hardware";
import { type DownloadState, useLanguages } from "./_hooks/use_languages";
import { usePresets } from "./_hooks/use_presets";
import { useVoice } from "./_hooks/use_voice";
import { BenchCard } from "./_components/bench_card";
import { megabytes, SelectField } from "./_components/fields";
import { LiveVoice } from "./_components/live_voice";
import { ModerationCheck } from "./_components/moderation_check";
import { PresetsTab } from "./_components/presets_tab";
import { QueueView } from "./_components/queue_view";
import { ReaderMain } from "./_components/reader_main";
import { SayBox } from "./_components/say_box";
import { SimControls } from "./_components/sim_controls";
import { SimpleStatus } from "./_components/simple_status";

// The share of a pack received, 0 to 100, while its size is known.
export function downloadPercent(state: DownloadState | undefined): number | null {
  if (state === undefined || !state.running || state.total <= 0) return null;
  return Math.min(100, Math.floor((state.received * 100) / state.total));
}

function LanguageRow({ language, download }: { language: LanguageStatus; download: ReturnType<typeof useLanguages> }) {
  const t = useT();
  const state = download.downloads[language.lang];
  const offered = language.qualities.filter((q) => q.state !== "unavailable");
  const [quality, setQuality] = useState<Quality>(language.quality);
  const [error, setError] = useState<CommandError | null>(null);
  const [freed, setFreed] = useState<number | null>(null);
  const percent = downloadPercent(state);
  const running = state?.running === true;
  const chosen = offered.find((q) => q.quality === quality) ?? offered[0];
  return (
    <li class="qv-voice-lang" data-lang={language.lang} data-state={running ? "downloading" : language.state}>
      <div>
        <strong>{language.name}</strong>{" "}
        <span class="qv-muted" data-testid="voice-lang-state">
          {t(`agent:voice.langs_tab.state_${running ? "downloading" : language.state}`)}
          {" · "}
          {t("agent:voice.langs_tab.on_disk", { mb: megabytes(language.bytes_on_disk) })}
        </span>
      </div>
      {running && (
        <div class="qv-voice-progress" data-testid="voice-download-progress" data-percent={percent ?? ""}>
          <progress max={100} value={percent ?? undefined} />
          <span class="qv-muted">
            {percent === null
              ? t("agent:voice.langs_tab.starting")
              : t("agent:voice.langs_tab.progress", {
                  percent,
                  received: megabytes(state?.received ?? 0),
                  total: megabytes(state?.total ?? 0),
                })}
          </span>
        </div>
      )}
      <div class="qv-actions">
        {offered.length > 0 && (
          <SelectField
            id={`voice-lang-quality-${language.lang}`}
            label={t("agent:voice.fields.quality")}
            value={chosen?.quality ?? quality}
            disabled={running}
            options={offered.map((q) => ({
              value: q.quality,
              label: t("agent:voice.langs_tab.quality_size", {
                quality: t(`agent:voice.quality.${q.quality}`),
                mb: megabytes(q.download_bytes),
              }),
            }))}
            onChange={(value) => setQuality(value as Quality)}
          />
        )}
        {running ? (
          <button
            type="button"
            class="qv-button qv-button-quiet"
            data-testid="voice-lang-cancel"
            onClick={async () => setError(await download.model.cancel(language.lang))}
          >
            {t("agent:voice.langs_tab.cancel")}
          </button>
        ) : (
          <button
            type="button"
            class="qv-button"
            data-testid="voice-lang-download"
            disabled={chosen === undefined || chosen.state === "ready"}
            onClick={async () => {
              setFreed(null);
              setError(await download.model.download(language.lang, chosen?.quality ?? null));
            }}
          >
            {t("agent:voice.langs_tab.download")}
          </button>
        )}
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-lang-delete"
          disabled={running || language.bytes_on_disk === 0}
          onClick={async () => {
            const result = await download.model.remove(language.lang);
            if (typeof result === "number") {
              setError(null);
              setFreed(result);
            } else setError(result);
          }}
        >
          {t("agent:voice.langs_tab.delete")}
        </button>
      </div>
      {freed !== null && <p class="qv-muted">{t("agent:voice.langs_tab.freed", { mb: megabytes(freed) })}</p>}
      <FormError error={error ?? (running ? null : (state?.error ?? null))} />
    </li>
  );
}

function Languages({ status }: { status: VoiceStatus | null }) {
  const t = useT();
  const download = useLanguages();
  if (status === null) return <p class="qv-muted">{t("agent:voice.status.unavailable")}</p>;
  return (
    <section data-testid="voice-languages">
      {status.models.length === 0 && <p class="qv-muted">{t("agent:voice.langs_tab.empty")}</p>}
      <ul class="qv-voice-lang-list">
        {status.models.map((language) => (
          <LanguageRow key={language.lang} language={language} download={download} />
        ))}
      </ul>
    </section>
  );
}

function Machine({ hardware, state }: { hardware: HardwareModel; state: ReturnType<typeof useHardware> }) {
  const t = useT();
  const devices = state.devices.value;
  return (
    <section class="qv-voice-machine" data-testid="voice-machine">
      <h2>{t("agent:voice.machine.devices")}</h2>
      <FormError error={state.devices.error} />
      {devices !== null && (
        <dl class="qv-voice-facts">
          <dt>{t("agent:voice.machine.preference")}</dt>
          <dd>{devices.preference}</dd>
          <dt>{t("agent:voice.machine.plan")}</dt>
          <dd>{devices.plan}</dd>
          <dt>{t("agent:voice.machine.compute")}</dt>
          <dd>{devices.compute.map((c) => c.description || c.name).join(", ") || "–"}</dd>
          <dt>{t("agent:voice.machine.outputs")}</dt>
          <dd data-testid="voice-outputs">{devices.outputs.map((d) => d.name).join(", ") || "–"}</dd>
          <dt>{t("agent:voice.machine.inputs")}</dt>
          <dd>{devices.inputs.map((d) => d.name).join(", ") || "–"}</dd>
        </dl>
      )}
      <h2>{t("agent:voice.status.catalog")}</h2>
      <p class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-catalog-refresh"
          disabled={state.refresh.busy}
          onClick={() => void hardware.refreshCatalog()}
        >
          {t("agent:voice.catalog.refresh")}
        </button>
        {state.refresh.result !== null && (
          <span class="qv-muted" data-testid="voice-catalog-result">
            {t(`agent:voice.catalog.result_${state.refresh.result}`)}
          </span>
        )}
      </p>
      <FormError error={state.refresh.error} />
      <h2>{t("agent:voice.machine.credits")}</h2>
      {state.credits.result === null ? (
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-credits"
          disabled={state.credits.busy}
          onClick={() => void hardware.loadCredits()}
        >
          {t("agent:voice.machine.show_credits")}
        </button>
      ) : (
        <ul class="qv-voice-credits" data-testid="voice-credit-list">
          {state.credits.result.map((credit, index) => (
            <li key={index}>
              <strong>{credit.name}</strong> <span class="qv-muted">{credit.license}</span> {credit.attribution}
            </li>
          ))}
        </ul>
      )}
      <FormError error={state.credits.error} />
    </section>
  );
}

export function VoicePage() {
  const t = useT();
  const { ipc } = useServices();
  const { model, status, prefs, outputs, queue, speaking } = useVoice();
  const { model: presetsModel, presets } = usePresets();
  const hardwareState = useHardware();
  const [tab, setTab] = useState("reader");
  const readerLang: Lang = prefs.value?.form.default_lang ?? "es";
  const setActive = (lang: Lang, voiceId: string) =>
    attempt(async () => model.prefs.set(await createVoiceIpcExt(ipc).setActive(lang, voiceId)));
  const reader = (
    <div class="qv-voice-grid">
      <div>
        <LiveVoice speaking={speaking} skip={model.skip} />
        <QueueView queue={queue} clear={model.clearQueue} />
        <SayBox say={model.say} />
      </div>
      <div>
        <FormError error={prefs.error} />
        {prefs.value !== null && (
          <ReaderMain
            prefs={prefs.value}
            outputs={outputs.value ?? []}
            paused={status.value?.reader.paused === true}
            save={model.saveReader}
            pause={model.pause}
            resume={model.resume}
            setActive={setActive}
          />
        )}
      </div>
    </div>
  );
  return (
    <section class="qv-card qv-voice" data-testid="voice-page" data-ready={status.value !== null}>
      <h1>{t("agent:shell.nav.voice")}</h1>
      <SimpleStatus status={status} catalog={hardwareState.catalog} />
      <Tabs
        label={t("agent:voice.tabs.label")}
        testId="voice-tabs"
        selected={tab}
        onSelect={setTab}
        tabs={[
          { id: "reader", label: t("agent:voice.tabs.reader"), content: reader },
          {
            id: "presets",
            label: t("agent:voice.tabs.presets"),
            content: (
              <PresetsTab
                model={presetsModel}
                presets={presets}
                baseSpeed={prefs.value?.speed ?? 1}
                baseVolume={prefs.value?.form.volume ?? 0.8}
              />
            ),
          },
          { id: "languages", label: t("agent:voice.tabs.languages"), content: <Languages status={status.value} /> },
          {
            id: "tests",
            label: t("agent:voice.tabs.tests"),
            content: (
              <div class="qv-voice-grid">
                <BenchCard
                  lang={readerLang}
                  calibration={hardwareState.calibration}
                  calibrate={(lang, force) => void hardwareState.model.calibrate(lang, force)}
                />
                <div>
                  <SimControls lang={readerLang} />
                  <ModerationCheck lang={readerLang} />
                </div>
              </div>
            ),
          },
          {
            id: "machine",
            label: t("agent:voice.tabs.machine"),
            content: <Machine hardware={hardwareState.model} state={hardwareState} />,
          },
        ]}
      />
    </section>
  );
}
