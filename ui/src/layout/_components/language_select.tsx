// ui/src/layout/_components/language_select.tsx - the UI language, chosen among the catalogue's
// languages by their own names (`preferences_set_language`).
import { reportPreferenceFailure } from "../../app/preferences";
import { useServices } from "../../app/services_context";
import { Select } from "../../components/ui/select";
import { kCatalog } from "../../shared/catalog";
import { useLanguage, useT } from "../../shared/i18n_context";

const kLanguageOptions = kCatalog.languages.map((info) => ({
  value: info.code,
  label: info.native_name,
  lang: info.code,
}));

export function LanguageSelect() {
  const t = useT();
  const language = useLanguage();
  const { preferences, toasts } = useServices();
  const choose = async (next: string) => {
    const failure = await preferences.change({ command: "preferences_set_language", language: next });
    if (failure !== null) {
      reportPreferenceFailure(toasts, failure);
    }
  };
  return (
    <Select
      testId="language-select"
      label={t("agent:shell.language.label")}
      value={language}
      options={kLanguageOptions}
      onChange={(next) => void choose(next)}
    />
  );
}
