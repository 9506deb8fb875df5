// ui/src/layout/_components/language_select.tsx - the UI language, chosen among the catalogue's
// languages by their own names (`preferences_set_language`).
import { useServices } from "../../app/services_context";
import { kCatalog } from "../../shared/catalog";
import { useLanguage, useT } from "../../shared/i18n_context";

export function LanguageSelect() {
  const t = useT();
  const language = useLanguage();
  const { preferences, toasts } = useServices();
  const choose = async (next: string) => {
    const error = await preferences.change({ command: "preferences_set_language", language: next });
    if (error !== null) {
      toasts.error(error);
    }
  };
  return (
    <label class="qv-language">
      <span class="qv-visually-hidden">{t("agent:shell.language.label")}</span>
      <select
        data-testid="language-select"
        aria-label={t("agent:shell.language.label")}
        value={language}
        onChange={(event) => void choose((event.currentTarget as HTMLSelectElement).value)}
      >
        {kCatalog.languages.map((info) => (
          <option key={info.code} value={info.code} lang={info.code}>
            {info.native_name}
          </option>
        ))}
      </select>
    </label>
  );
}
