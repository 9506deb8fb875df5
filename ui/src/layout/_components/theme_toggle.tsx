// ui/src/layout/_components/theme_toggle.tsx - switches between the dark and the light theme
// (`preferences_set_theme`).
import { useServices } from "../../app/services_context";
import { useT } from "../../shared/i18n_context";
import { useStore } from "../../shared/store";
import { otherTheme } from "../../shared/theme";
import { kDefaultPreferences, reportPreferenceFailure } from "../../app/preferences";

export function ThemeToggle() {
  const t = useT();
  const { preferences, toasts } = useServices();
  const theme = useStore(preferences.state).value?.theme ?? kDefaultPreferences.theme;
  const next = otherTheme(theme);
  const toggle = async () => {
    const failure = await preferences.change({ command: "preferences_set_theme", theme: next });
    if (failure !== null) {
      reportPreferenceFailure(toasts, failure);
    }
  };
  return (
    <button
      type="button"
      class="qv-icon-button"
      data-testid="theme-toggle"
      aria-label={t("agent:shell.theme.toggle")}
      title={t(`agent:shell.theme.to_${next}`)}
      onClick={() => void toggle()}
    >
      <span aria-hidden="true">{theme === "dark" ? "☾" : "☀"}</span>
    </button>
  );
}
