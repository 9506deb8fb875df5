// ui/src/shared/page_navigation.ts - a page of the window may open a screen of this one by
// emitting "ui:navigate" {"route"}: the measuring scripts reach every screen of the real window
// that way, through the test bridge. A route this UI does not know is ignored.
import type { Ipc } from "./ipc";
import { isRoute, type Route } from "./routes";

export const kNavigateEvent = "ui:navigate";

// Resolves to the function that stops following the event.
export function followPageNavigation(ipc: Ipc, navigate: (route: Route) => void): Promise<() => void> {
  return ipc.listen(kNavigateEvent, (payload) => {
    const route = (payload as { route?: unknown } | null)?.route;
    if (typeof route === "string" && isRoute(route)) {
      navigate(route);
    }
  });
}
