// ui/src/voice/_components/moderation_check.tsx - what the reader would make of one chat message
// under the settings in force: the flagged words, the rewritten text, a spam rule that drops it,
// and what would be spoken. "Sample" fills the box with one of the agent's sample chat lines.
import { useMemo, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { FormError } from "../../shared/form/field";
import { useT } from "../../shared/i18n_context";
import { type CommandError, toCommandError } from "../../shared/ipc";
import { type Lang, kMaxSayChars, sayLength, voiceError } from "../_hooks/ipc";
import { createVoiceIpcExt, type ModerationPreview } from "../_hooks/ipc_ext";
import { LangField } from "./fields";

export function ModerationCheck({ lang: readerLang }: { lang: Lang }) {
  const t = useT();
  const { ipc } = useServices();
  const ext = useMemo(() => createVoiceIpcExt(ipc), [ipc]);
  const [text, setText] = useState("");
  const [lang, setLang] = useState<Lang>(readerLang);
  const [result, setResult] = useState<ModerationPreview | null>(null);
  const [error, setError] = useState<CommandError | null>(null);
  const length = sayLength(text);
  const guard = async (run: () => Promise<void>) => {
    setError(null);
    try {
      await run();
    } catch (raw) {
      setError(voiceError(toCommandError(raw)));
    }
  };
  const check = (event: Event) => {
    event.preventDefault();
    void guard(async () => setResult(await ext.moderationPreview(text.trim(), lang)));
  };
  return (
    <form class="qv-voice-moderation" data-testid="voice-moderation" onSubmit={check} noValidate>
      <h2>{t("agent:voice.moderation.title")}</h2>
      <div class="qv-field">
        <label for="voice-moderation-text">{t("agent:voice.moderation.text")}</label>
        <textarea
          id="voice-moderation-text"
          rows={2}
          value={text}
          onInput={(event) => setText((event.currentTarget as HTMLTextAreaElement).value)}
        />
      </div>
      <LangField id="voice-moderation-lang" value={lang} onChange={setLang} />
      <p class="qv-actions">
        <button
          type="button"
          class="qv-button qv-button-quiet"
          data-testid="voice-moderation-sample"
          onClick={() => void guard(async () => setText(await ext.testText(lang)))}
        >
          {t("agent:voice.moderation.sample")}
        </button>
        <button
          type="submit"
          class="qv-button"
          data-testid="voice-moderation-check"
          disabled={length === 0 || length > kMaxSayChars}
        >
          {t("agent:voice.moderation.check")}
        </button>
      </p>
      <FormError error={error} />
      {result !== null && (
        <dl class="qv-voice-facts" data-testid="voice-moderation-result" data-action={result.action}>
          <dt>{t("agent:voice.moderation.action")}</dt>
          <dd>{t(`agent:voice.moderation.action_${result.action}`)}</dd>
          <dt>{t("agent:voice.moderation.hits")}</dt>
          <dd>
            {result.hits.length === 0
              ? t("agent:voice.moderation.no_hits")
              : result.hits
                  .map((hit) => `${hit.text} (${t(`agent:voice.moderation.severity_${hit.severity}`)})`)
                  .join(", ")}
          </dd>
          <dt>{t("agent:voice.moderation.spam")}</dt>
          <dd data-testid="voice-moderation-spam">
            {result.spam === null
              ? t("agent:voice.moderation.no_spam")
              : t(`agent:voice.moderation.spam_${result.spam}`)}
          </dd>
          <dt>{t("agent:voice.moderation.spoken")}</dt>
          <dd data-testid="voice-moderation-spoken">
            {result.spoken === "" ? t("agent:voice.moderation.silent") : result.spoken}
          </dd>
        </dl>
      )}
    </form>
  );
}
