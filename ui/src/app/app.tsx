// ui/src/app/app.tsx - the application's root: the UI language and theme in force, the route
// with its session guard, the frame and the screen.
import { Component, type ComponentChildren } from "preact";
import { useEffect } from "preact/hooks";
import { Frame } from "../layout/frame";
import { sessionKind } from "../layout/_hooks/use_session";
import { LanguageContext, useT } from "../shared/i18n_context";
import { guardRoute } from "../shared/routes";
import { useStore } from "../shared/store";
import { applyTheme } from "../shared/theme";
import { HomePage } from "../home/page";
import { kNavScreens, kPages } from "./pages";
import { reportPanic } from "./panic";
import { kDefaultPreferences } from "./preferences";
import { type Services, ServicesContext } from "./services_context";

function Crashed() {
  const t = useT();
  return (
    <p class="qv-form-error" role="alert">
      {t("agent:shell.crashed")}
    </p>
  );
}

class ScreenBoundary extends Component<{ services: Services; children: ComponentChildren }, { failed: boolean }> {
  override state = { failed: false };
  override componentDidCatch(error: unknown) {
    reportPanic(this.props.services.ipc, error, "render");
    this.setState({ failed: true });
  }
  override render() {
    return this.state.failed ? <Crashed /> : this.props.children;
  }
}

export function App({ services }: { services: Services }) {
  const preferences = useStore(services.preferences.state).value ?? kDefaultPreferences;
  const route = useStore(services.router.route);
  const session = useStore(services.session.state);
  const target = guardRoute(route, sessionKind(session));
  useEffect(() => applyTheme(preferences.theme), [preferences.theme]);
  useEffect(() => {
    document.documentElement.lang = preferences.language;
  }, [preferences.language]);
  useEffect(() => {
    if (target !== route) {
      services.router.navigate(target);
    }
  }, [target, route]);
  const Page = kPages[target] ?? HomePage;
  return (
    <ServicesContext.Provider value={services}>
      <LanguageContext.Provider value={preferences.language}>
        <Frame screens={kNavScreens} route={target}>
          <ScreenBoundary key={target} services={services}>
            <Page />
          </ScreenBoundary>
        </Frame>
      </LanguageContext.Provider>
    </ServicesContext.Provider>
  );
}
