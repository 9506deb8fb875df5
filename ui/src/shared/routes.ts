// ui/src/shared/routes.ts - the application's screens, their hash paths and the session guard.
//
// The main navigation labels screens with "agent:shell.nav.<screen key>"; the fifteen keys keep
// the catalogue's order. The account screens outside the navigation (login, register, forgotten
// and changed password) are routes too. A route is the location hash "#/<route>"; an unknown hash
// is the home screen.
import { createStore, type Store } from "./store";

export const kScreenKeys = [
  "home",
  "live",
  "games",
  "roblox",
  "sync",
  "settings",
  "diagnostics",
  "updates",
  "metrics",
  "account",
  "live_profiles",
  "voice",
  "history",
  "game_sessions",
  "overlays",
] as const;

export type ScreenKey = (typeof kScreenKeys)[number];

export const kAccountRoutes = ["login", "register", "forgot_password", "change_password"] as const;

export type AccountRoute = (typeof kAccountRoutes)[number];

// Screens of one game, reached with its id: "#/rules/<game id>".
export const kGameRoutes = ["rules", "controls"] as const;

export type GameRoute = (typeof kGameRoutes)[number];
export type Route = ScreenKey | AccountRoute | GameRoute;

export type SessionKind = "logged_out" | "password_change_required" | "authenticated";

const kAllRoutes: readonly string[] = [...kScreenKeys, ...kAccountRoutes, ...kGameRoutes];

// Screens that work without a signed-in user besides the sign-in screens themselves.
const kLocalScreens: readonly Route[] = ["settings", "diagnostics"];
const kSignedOutRoutes: readonly Route[] = ["login", "register", "forgot_password"];

export function isRoute(value: string): value is Route {
  return kAllRoutes.includes(value);
}

export function navLabelKey(screen: ScreenKey): string {
  return `agent:shell.nav.${screen}`;
}

export function parseRoute(hash: string): Route {
  const path = hash.replace(/^#\/?/, "").split(/[/?]/)[0] ?? "";
  return isRoute(path) ? path : "home";
}

export function routeHash(route: Route): string {
  return `#/${route}`;
}

// The game id of a game screen's hash ("#/rules/<id>"), decoded; null when there is none.
export function routeParam(hash: string): string | null {
  const segment = hash.replace(/^#\/?/, "").split("?")[0].split("/")[1] ?? "";
  if (segment === "") return null;
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

export function gameRouteHash(route: GameRoute, gameId: string): string {
  return `#/${route}/${encodeURIComponent(gameId)}`;
}

// Where a route leads for the session: signed out, only the sign-in screens and the local ones;
// a required password change first; signed in, the sign-in screens lead home, but for the
// register screen, which shows the new account's verification and then leads home itself.
export function guardRoute(route: Route, session: SessionKind): Route {
  if (kLocalScreens.includes(route)) {
    return route;
  }
  if (session === "logged_out") {
    return kSignedOutRoutes.includes(route) ? route : "login";
  }
  if (session === "password_change_required") {
    return "change_password";
  }
  return kSignedOutRoutes.includes(route) && route !== "register" ? "home" : route;
}

export interface Router {
  route: Store<Route>;
  navigate(route: Route): void;
  stop(): void;
}

export function createRouter(win: Window): Router {
  const route = createStore<Route>(parseRoute(win.location.hash));
  const onChange = () => route.set(parseRoute(win.location.hash));
  win.addEventListener("hashchange", onChange);
  return {
    route,
    navigate(next) {
      const hash = routeHash(next);
      if (win.location.hash !== hash) {
        win.location.hash = hash;
      }
      route.set(next);
    },
    stop: () => win.removeEventListener("hashchange", onChange),
  };
}
