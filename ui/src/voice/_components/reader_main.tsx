// ui/src/voice/_components/reader_main.tsx - the chat reader's settings: on or off, its language
// and the voice of that language, what it reads, the longest text, the output device, the volume
// and the model quality, with the pronunciations; pause and resume. Saving sends the whole
// settings record with these members changed; the agent answers the settings in force.
import { useEffect, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import type { CommandError } from "../../shared/ipc";
import type { AudioDevice, Lang, ReaderForm, VoicePrefs } from "../_hooks/ipc";
import { useVoices } from "../_hooks/use_voices";
import { CheckField, LangField, QualityField, SelectField, VolumeField } from "./fields";
import { cleanPronunciations, ReaderPronounce } from "./reader_pronounce";

export interface ReaderMainProps {
  prefs: VoicePrefs;
  outputs: AudioDevice[];
  paused: boolean;
  save(form: ReaderForm): Promise<CommandError | null>;
  pause(): Promise<CommandError | null>;
  resume(): Promise<CommandError | null>;
  setActive(lang: Lang, voiceId: string): Promise<CommandError | null>;
}

const kKinds = ["comments", "gifts", "follows", "shares"] as const;

function ActiveVoice({
  lang,
  current,
  setActive,
}: {
  lang: Lang;
  current: string;
  setActive: ReaderMainProps["setActive"];
}) {
  const t = useT();
  const { voices, preview, play } = useVoices(lang);
  const [error, setError] = useState<CommandError | null>(null);
  const options = [
    { value: "", label: t("agent:voice.reader.default_voice") },
    ...(voices.value ?? []).map((voice) => ({ value: voice.id, label: voice.name })),
  ];
  return (
    <div class="qv-voice-active" data-testid="voice-active">
      <SelectField
        id="voice-active-voice"
        label={t("agent:voice.reader.voice")}
        value={current}
        options={options}
        onChange={async (id) => setError(await setActive(lang, id))}
      />
      <button
        type="button"
        class="qv-button qv-button-quiet"
        data-testid="voice-preview"
        disabled={preview.busy}
        onClick={() => play(current === "" ? null : current, null)}
      >
        {preview.busy ? t("agent:voice.preview.playing") : t("agent:voice.preview.play")}
      </button>
      <FormError error={error ?? preview.error} />
    </div>
  );
}

export function ReaderMain(props: ReaderMainProps) {
  const t = useT();
  const { toasts } = useServices();
  const [form, setForm] = useState<ReaderForm>(props.prefs.form);
  const [error, setError] = useState<CommandError | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => setForm(props.prefs.form), [props.prefs]);
  const edit = (change: Partial<ReaderForm>) => setForm((f) => ({ ...f, ...change }));
  const submit = async (event: Event) => {
    event.preventDefault();
    setBusy(true);
    const failed = await props.save({ ...form, pronunciations: cleanPronunciations(form.pronunciations) });
    setBusy(false);
    setError(failed);
    if (failed === null) toasts.push("success", "agent:voice.reader.saved");
  };
  const outputOptions = [
    { value: "", label: t("agent:voice.reader.output_default") },
    ...props.outputs.map((d) => ({ value: d.id, label: d.name })),
  ];
  if (form.output !== "" && !props.outputs.some((d) => d.id === form.output)) {
    outputOptions.push({ value: form.output, label: form.output });
  }
  return (
    <form class="qv-voice-reader" data-testid="voice-reader" onSubmit={submit} noValidate>
      <div class="qv-voice-head">
        <h2>{t("agent:voice.reader.title")}</h2>
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid={props.paused ? "voice-resume" : "voice-pause"}
          onClick={async () => setError(await (props.paused ? props.resume() : props.pause()))}
        >
          {props.paused ? t("agent:voice.reader.resume") : t("agent:voice.reader.pause")}
        </button>
      </div>
      <CheckField
        id="voice-enabled"
        label={t("agent:voice.reader.enabled")}
        checked={form.enabled}
        onChange={(enabled) => edit({ enabled })}
      />
      <LangField
        id="voice-default-lang"
        label={t("agent:voice.reader.default_lang")}
        value={form.default_lang}
        onChange={(default_lang) => edit({ default_lang })}
      />
      <ActiveVoice
        lang={form.default_lang}
        current={props.prefs.active[form.default_lang] ?? ""}
        setActive={props.setActive}
      />
      <fieldset class="qv-voice-kinds">
        <legend>{t("agent:voice.reader.reads")}</legend>
        {kKinds.map((kind) => (
          <CheckField
            key={kind}
            id={`voice-read-${kind}`}
            label={t(`agent:voice.reader.read_${kind}`)}
            checked={form.read[kind]}
            onChange={(on) => edit({ read: { ...form.read, [kind]: on } })}
          />
        ))}
      </fieldset>
      <div class="qv-field">
        <label for="voice-max-chars">{t("agent:voice.reader.max_chars")}</label>
        <input
          id="voice-max-chars"
          type="number"
          min={1}
          value={form.max_chars}
          onInput={(event) =>
            edit({ max_chars: Math.max(1, Math.round(Number((event.currentTarget as HTMLInputElement).value) || 1)) })
          }
        />
      </div>
      <SelectField
        id="voice-output"
        label={t("agent:voice.reader.output")}
        value={form.output}
        options={outputOptions}
        onChange={(output) => edit({ output })}
      />
      <VolumeField id="voice-volume" value={form.volume} onChange={(volume) => edit({ volume })} />
      <QualityField id="voice-quality" value={form.quality} onChange={(quality) => edit({ quality })} />
      <CheckField
        id="voice-quality-auto"
        label={t("agent:voice.reader.quality_auto")}
        checked={form.quality_auto}
        onChange={(quality_auto) => edit({ quality_auto })}
      />
      <ReaderPronounce rows={form.pronunciations} onChange={(pronunciations) => edit({ pronunciations })} />
      <FormError error={error} />
      <p class="qv-actions">
        <button type="submit" class="qv-button" data-testid="voice-reader-save" disabled={busy}>
          {t("agent:settings.save")}
        </button>
      </p>
    </form>
  );
}
