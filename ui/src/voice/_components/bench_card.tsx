// ui/src/voice/_components/bench_card.tsx - how fast this machine speaks: the benchmark of the
// reader's voice (run, cancel, the last result kept by the agent) and the calibration of the
// compute devices for a language. The agent runs one benchmark at a time and stops it when chat
// reaches the reader.
import { useEffect, useMemo, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useLanguage, useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";
import { type Lang, voiceError } from "../_hooks/ipc";
import { type Benchmark, type Calibration, createVoiceIpcExt } from "../_hooks/ipc_ext";
import type { Job } from "../_hooks/use_hardware";
import { LangField } from "./fields";

export interface BenchCardProps {
  lang: Lang;
  calibration: Job<Calibration>;
  calibrate(lang: Lang, force: boolean): void;
}

function rtfText(rtf: number | null): string {
  return rtf === null ? "–" : rtf.toFixed(2);
}

export function BenchCard({ lang: readerLang, calibration, calibrate }: BenchCardProps) {
  const t = useT();
  const locale = useLanguage();
  const { ipc } = useServices();
  const ext = useMemo(() => createVoiceIpcExt(ipc), [ipc]);
  const [lang, setLang] = useState<Lang>(readerLang);
  const [result, setResult] = useState<Benchmark | null>(null);
  const [running, setRunning] = useState(false);
  const [error, setError] = useState<CommandError | null>(null);
  useEffect(() => {
    ext.benchmarkLast().then(
      (last) => setResult((current) => current ?? last),
      (raw) => setError(voiceError(toCommandError(raw))),
    );
  }, [ext]);
  const run = async () => {
    setRunning(true);
    setError(null);
    try {
      setResult(await ext.benchmark(lang));
    } catch (raw) {
      setError(voiceError(toCommandError(raw)));
    }
    setRunning(false);
  };
  const cancel = async () => {
    try {
      await ext.benchmarkCancel();
    } catch (raw) {
      setError(voiceError(toCommandError(raw)));
    }
  };
  return (
    <section
      class="qv-voice-bench"
      data-testid="voice-bench"
      data-state={running ? "running" : result === null ? "none" : "done"}
    >
      <h2>{t("agent:voice.bench.title")}</h2>
      <LangField id="voice-bench-lang" value={lang} onChange={setLang} />
      <p class="qv-actions">
        <button type="button" class="qv-button" data-testid="voice-bench-run" disabled={running} onClick={run}>
          {running ? t("agent:voice.bench.running") : t("agent:voice.bench.run")}
        </button>
        {running && (
          <button type="button" class="qv-button qv-button-quiet" data-testid="voice-bench-cancel" onClick={cancel}>
            {t("agent:voice.bench.cancel")}
          </button>
        )}
      </p>
      <FormError error={error} />
      {result === null && !running && <p class="qv-muted">{t("agent:voice.bench.never")}</p>}
      {result !== null && (
        <dl class="qv-voice-facts" data-testid="voice-bench-result" data-verdict={result.verdict}>
          <dt>{t("agent:voice.bench.verdict")}</dt>
          <dd>{t(`agent:voice.bench.verdict_${result.verdict}`)}</dd>
          <dt>{t("agent:voice.bench.rtf")}</dt>
          <dd>{rtfText(result.rtf)}</dd>
          <dt>{t("agent:voice.bench.first_chunk")}</dt>
          <dd>{t("agent:voice.bench.ms", { ms: result.first_chunk_ms })}</dd>
          <dt>{t("agent:voice.bench.load")}</dt>
          <dd>{t("agent:voice.bench.ms", { ms: result.load_ms })}</dd>
          <dt>{t("agent:voice.bench.device")}</dt>
          <dd>
            {result.device_name} ({result.device})
          </dd>
          <dt>{t("agent:voice.bench.measured")}</dt>
          <dd>{new Date(result.measured_at_ms).toLocaleString(locale)}</dd>
        </dl>
      )}
      <h3>{t("agent:voice.calibration.title")}</h3>
      <p class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-calibrate"
          disabled={calibration.busy}
          onClick={() => calibrate(lang, false)}
        >
          {calibration.busy ? t("agent:voice.calibration.running") : t("agent:voice.calibration.run")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-calibrate-force"
          disabled={calibration.busy}
          onClick={() => calibrate(lang, true)}
        >
          {t("agent:voice.calibration.force")}
        </button>
      </p>
      <FormError error={calibration.error} />
      {calibration.result !== null && (
        <ul class="qv-voice-scores" data-testid="voice-calibration">
          {calibration.result.scores.map((score) => (
            <li key={score.device} data-best={score.device === calibration.result?.best}>
              {score.device}: {score.error ?? rtfText(score.rtf)}
              {score.device === calibration.result?.best && <strong> {t("agent:voice.calibration.best")}</strong>}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
