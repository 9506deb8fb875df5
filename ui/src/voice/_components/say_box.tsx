// ui/src/voice/_components/say_box.tsx - a text for the reader to speak now, in the reader's
// language or a chosen one. The agent takes at most 300 characters after trimming; the box
// counts them as it does and refuses an empty or longer text before sending it.
import { useState } from "preact/hooks";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type Lang, kMaxSayChars, sayLength } from "../_hooks/ipc";
import type { SayResult } from "../_hooks/use_voice";
import { langOptions, SelectField } from "./fields";

export function SayBox({ say }: { say(text: string, lang: Lang | null): Promise<SayResult> }) {
  const t = useT();
  const [text, setText] = useState("");
  const [lang, setLang] = useState("");
  const [result, setResult] = useState<SayResult | null>(null);
  const [busy, setBusy] = useState(false);
  const length = sayLength(text);
  const fits = length > 0 && length <= kMaxSayChars;
  const submit = async (event: Event) => {
    event.preventDefault();
    if (!fits) return;
    setBusy(true);
    const answer = await say(text.trim(), lang === "" ? null : (lang as Lang));
    setBusy(false);
    setResult(answer);
    if (answer === "queued") setText("");
  };
  return (
    <form class="qv-voice-say" data-testid="voice-say" onSubmit={submit} noValidate>
      <h2>{t("agent:voice.say.title")}</h2>
      <div class="qv-field">
        <label for="voice-say-text">{t("agent:voice.say.text")}</label>
        <textarea
          id="voice-say-text"
          rows={2}
          value={text}
          aria-invalid={length > kMaxSayChars}
          onInput={(event) => setText((event.currentTarget as HTMLTextAreaElement).value)}
        />
        <span class={length > kMaxSayChars ? "qv-field-error" : "qv-muted"} data-testid="voice-say-count">
          {t("agent:voice.say.count", { count: length, max: kMaxSayChars })}
        </span>
      </div>
      <SelectField
        id="voice-say-lang"
        label={t("agent:voice.fields.lang")}
        value={lang}
        options={[{ value: "", label: t("agent:voice.say.reader_lang") }, ...langOptions(t)]}
        onChange={setLang}
      />
      <p class="qv-actions">
        <button type="submit" class="qv-button" data-testid="voice-say-send" disabled={busy || !fits}>
          {t("agent:voice.say.send")}
        </button>
      </p>
      {result === "queued" && (
        <p class="qv-muted" data-testid="voice-say-queued">
          {t("agent:voice.say.queued")}
        </p>
      )}
      {result === "refused" && <p class="qv-notice">{t("agent:voice.say.refused")}</p>}
      {result !== null && typeof result === "object" && <FormError error={result} />}
    </form>
  );
}
