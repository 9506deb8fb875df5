// ui/src/voice/_components/sim_controls.tsx - the chat simulation: made-up chat in a language at a
// rate, fed to the reader as live chat would be, with its progress (read every second while it
// runs) and a stop. A reader that is off hears nothing, which is said beside the progress.
import { useEffect, useMemo, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";
import { type Lang, voiceError } from "../_hooks/ipc";
import { createVoiceIpcExt, type SimulationStatus } from "../_hooks/ipc_ext";
import { LangField } from "./fields";

// How often the progress is read while a simulation runs.
export const kSimPollMs = 1000;
export const kSimMaxCount = 2000;
export const kSimMaxRate = 20;

export function SimControls({ lang: readerLang }: { lang: Lang }) {
  const t = useT();
  const { ipc } = useServices();
  const ext = useMemo(() => createVoiceIpcExt(ipc), [ipc]);
  const [lang, setLang] = useState<Lang>(readerLang);
  const [count, setCount] = useState(30);
  const [rate, setRate] = useState(1);
  const [status, setStatus] = useState<SimulationStatus | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const guard = async (run: () => Promise<void>) => {
    setError(null);
    try {
      await run();
    } catch (raw) {
      setError(voiceError(toCommandError(raw)));
    }
  };
  const running = status?.running === true;
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => {
      ext.simulateStatus().then(
        (next) => setStatus((s) => ({ ...next, rate: s?.rate ?? next.rate, reader_enabled: next.reader_enabled })),
        () => undefined,
      );
    }, kSimPollMs);
    return () => clearInterval(timer);
  }, [running, ext]);
  const start = (event: Event) => {
    event.preventDefault();
    void guard(async () => setStatus(await ext.simulateChat(lang, count, rate)));
  };
  const stop = () =>
    void guard(async () => {
      await ext.simulateStop();
      setStatus((s) => (s === null ? null : { ...s, running: false }));
    });
  return (
    <form class="qv-voice-sim" data-testid="voice-sim" data-running={running} onSubmit={start} noValidate>
      <h2>{t("agent:voice.sim.title")}</h2>
      <LangField id="voice-sim-lang" value={lang} onChange={setLang} />
      <div class="qv-field">
        <label for="voice-sim-count">{t("agent:voice.sim.count")}</label>
        <input
          id="voice-sim-count"
          type="number"
          min={1}
          max={kSimMaxCount}
          value={count}
          onInput={(event) =>
            setCount(
              Math.min(
                kSimMaxCount,
                Math.max(1, Math.round(Number((event.currentTarget as HTMLInputElement).value) || 1)),
              ),
            )
          }
        />
      </div>
      <div class="qv-field">
        <label for="voice-sim-rate">{t("agent:voice.sim.rate")}</label>
        <input
          id="voice-sim-rate"
          type="number"
          min={0.1}
          max={kSimMaxRate}
          step={0.1}
          value={rate}
          onInput={(event) => setRate(Number((event.currentTarget as HTMLInputElement).value))}
        />
      </div>
      <p class="qv-actions">
        <button type="submit" class="qv-button" data-testid="voice-sim-start" disabled={!(rate > 0)}>
          {t("agent:voice.sim.start")}
        </button>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-sim-stop"
          disabled={!running}
          onClick={stop}
        >
          {t("agent:voice.sim.stop")}
        </button>
      </p>
      <FormError error={error} />
      {status !== null && (
        <p data-testid="voice-sim-progress" data-sent={status.sent} data-total={status.total}>
          {running
            ? t("agent:voice.sim.progress", { sent: status.sent, total: status.total })
            : t("agent:voice.sim.done", { sent: status.sent, total: status.total })}
        </p>
      )}
      {status !== null && !status.reader_enabled && <p class="qv-notice">{t("agent:voice.sim.reader_off")}</p>}
    </form>
  );
}
