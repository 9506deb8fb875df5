// ui/src/shared/deeplink.ts - the screens that "quorvane://" links open.
//
// The agent keeps the route of a link that came while no page listened; `followDeepLinks` takes
// it once (`deeplink_take_pending`) and then follows every "navigate:requested" {"target"}. A
// route this UI does not know is ignored. It subscribes before taking the pending route, so a link
// that arrives in between is not lost; a failed take leaves the screen as it is.
import type { Ipc } from "./ipc";
import type { Route } from "./routes";

const kDeepLinkRoutes: Readonly<Record<string, Route>> = { inicio: "home", cuenta: "account" };

// The screen of a deep-link route name, or null for any other value.
export function routeForDeepLink(target: unknown): Route | null {
  return typeof target === "string" && Object.hasOwn(kDeepLinkRoutes, target) ? kDeepLinkRoutes[target]! : null;
}

// Resolves, once the pending route is handled, to the function that stops following events.
export async function followDeepLinks(ipc: Ipc, navigate: (route: Route) => void): Promise<() => void> {
  const stop = await ipc.listen("navigate:requested", (payload) => {
    const route = routeForDeepLink((payload as { target?: unknown } | null)?.target);
    if (route !== null) {
      navigate(route);
    }
  });
  try {
    const route = routeForDeepLink(await ipc.invoke<unknown>("deeplink_take_pending"));
    if (route !== null) {
      navigate(route);
    }
  } catch {
    // Nothing was pending that could be read; the start screen stands.
  }
  return stop;
}
