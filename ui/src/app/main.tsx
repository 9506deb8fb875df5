// ui/src/app/main.tsx - the application bundle. The start page's loader imports it and calls
// `start`, which picks the bridge, loads the session and preferences, opens the screen of a
// pending deep link, renders and reports its start-up steps to the splash up to 100.
import "../styles/app.css";
import { render } from "preact";
import { reportSplash } from "./splash";
import { sessionKind } from "../layout/_hooks/use_session";
import { kSupportedLanguages } from "../shared/catalog";
import { type Bridge, createIpc } from "../shared/ipc";
import { selectBridge } from "../shared/ipc_select";
import { followDeepLinks } from "../shared/deeplink";
import { followPageNavigation } from "../shared/page_navigation";
import { App } from "./app";
import { installPanicHandlers } from "./panic";
import { browserLanguage } from "./preferences";
import { createServices, startServices } from "./services";
import type { Services } from "./services_context";

const noBridge: Bridge = {
  invoke: () => Promise.reject({ code: "SHELL_NO_BRIDGE", message: "no back end" }),
  listen: () => Promise.resolve(() => {}),
};

// On a device where nobody chose a language yet, the browser's language becomes the choice.
async function adoptBrowserLanguage(services: Services): Promise<void> {
  const preferences = services.preferences.state.get().value;
  if (preferences === null || preferences.device_language !== null) {
    return;
  }
  if (sessionKind(services.session.state.get()) !== "logged_out") {
    return;
  }
  const language = browserLanguage(navigator, kSupportedLanguages);
  if (language !== null && language !== preferences.language) {
    await services.preferences.change({ command: "preferences_set_language", language });
  }
}

export async function start(): Promise<void> {
  reportSplash(70);
  const ipc = createIpc(selectBridge(window) ?? noBridge);
  installPanicHandlers(ipc, window);
  const services = createServices(ipc, window);
  await startServices(services);
  await followDeepLinks(ipc, (route) => services.router.navigate(route));
  await followPageNavigation(ipc, (route) => services.router.navigate(route));
  reportSplash(85);
  await adoptBrowserLanguage(services);
  const root = document.getElementById("app");
  if (root === null) {
    return;
  }
  render(<App services={services} />, root);
  requestAnimationFrame(() => reportSplash(100));
}
