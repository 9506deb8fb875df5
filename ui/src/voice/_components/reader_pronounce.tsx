// ui/src/voice/_components/reader_pronounce.tsx - the reader's pronunciations: a word and how to
// say it, for one language or all. Rows without a word are dropped when the settings are saved.
import { useT } from "../../shared/i18n_context";
import type { Lang, Pronunciation } from "../_hooks/ipc";
import { langOptions } from "./fields";

// The rows the agent is sent: both sides trimmed, rows without a word left out.
export function cleanPronunciations(rows: Pronunciation[]): Pronunciation[] {
  return rows.map((row) => ({ ...row, from: row.from.trim(), to: row.to.trim() })).filter((row) => row.from !== "");
}

export function ReaderPronounce({ rows, onChange }: { rows: Pronunciation[]; onChange(rows: Pronunciation[]): void }) {
  const t = useT();
  const edit = (index: number, change: Partial<Pronunciation>) =>
    onChange(rows.map((row, i) => (i === index ? { ...row, ...change } : row)));
  return (
    <fieldset class="qv-voice-pronounce" data-testid="voice-pronounce">
      <legend>{t("agent:voice.pronounce.title")}</legend>
      {rows.length === 0 && <p class="qv-muted">{t("agent:voice.pronounce.empty")}</p>}
      {rows.map((row, index) => (
        <div class="qv-voice-row" key={index} data-row={index}>
          <input
            aria-label={t("agent:voice.pronounce.from")}
            placeholder={t("agent:voice.pronounce.from")}
            value={row.from}
            onInput={(event) => edit(index, { from: (event.currentTarget as HTMLInputElement).value })}
          />
          <input
            aria-label={t("agent:voice.pronounce.to")}
            placeholder={t("agent:voice.pronounce.to")}
            value={row.to}
            onInput={(event) => edit(index, { to: (event.currentTarget as HTMLInputElement).value })}
          />
          <select
            aria-label={t("agent:voice.fields.lang")}
            value={row.lang}
            onChange={(event) => edit(index, { lang: (event.currentTarget as HTMLSelectElement).value as Lang | "*" })}
          >
            <option value="*">{t("agent:voice.pronounce.all_langs")}</option>
            {langOptions(t).map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
          <button
            type="button"
            class="qv-button qv-button-quiet"
            aria-label={t("agent:voice.pronounce.remove")}
            onClick={() => onChange(rows.filter((_, i) => i !== index))}
          >
            ×
          </button>
        </div>
      ))}
      <button
        type="button"
        class="qv-button qv-button-quiet"
        data-testid="voice-pronounce-add"
        onClick={() => onChange([...rows, { from: "", to: "", lang: "*" }])}
      >
        {t("agent:voice.pronounce.add")}
      </button>
    </fieldset>
  );
}
