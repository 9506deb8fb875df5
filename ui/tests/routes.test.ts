import { describe, expect, it } from "vitest";
import {
  createRouter,
  guardRoute,
  kScreenKeys,
  navLabelKey,
  parseRoute,
  type Route,
  routeHash,
  type SessionKind,
} from "../src/shared/routes";

describe("routes", () => {
  it("keeps the fifteen screen keys in the catalogue's order", () => {
    expect(kScreenKeys).toEqual([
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
    ]);
    expect(navLabelKey("game_sessions")).toBe("agent:shell.nav.game_sessions");
  });

  it.each([
    ["", "home"],
    ["#", "home"],
    ["#/", "home"],
    ["#/settings", "settings"],
    ["#settings", "settings"],
    ["#/live_profiles/abc", "live_profiles"],
    ["#/forgot_password?x=1", "forgot_password"],
    ["#/nothing", "home"],
    ["#/__proto__", "home"],
  ])("parses %j as %s", (hash, route) => {
    expect(parseRoute(hash)).toBe(route);
  });

  it("round-trips every route through its hash", () => {
    for (const route of [...kScreenKeys, "login", "register", "forgot_password", "change_password"] as Route[]) {
      expect(parseRoute(routeHash(route))).toBe(route);
    }
  });

  it.each<[Route, SessionKind, Route]>([
    ["home", "logged_out", "login"],
    ["account", "logged_out", "login"],
    ["change_password", "logged_out", "login"],
    ["register", "logged_out", "register"],
    ["forgot_password", "logged_out", "forgot_password"],
    ["settings", "logged_out", "settings"],
    ["diagnostics", "logged_out", "diagnostics"],
    ["home", "password_change_required", "change_password"],
    ["account", "password_change_required", "change_password"],
    ["diagnostics", "password_change_required", "diagnostics"],
    ["login", "authenticated", "home"],
    ["register", "authenticated", "register"],
    ["forgot_password", "authenticated", "home"],
    ["account", "authenticated", "account"],
    ["change_password", "authenticated", "change_password"],
  ])("guards %s when %s: %s", (route, session, expected) => {
    expect(guardRoute(route, session)).toBe(expected);
  });

  it("follows the location hash and navigates", () => {
    window.location.hash = "#/diagnostics";
    const router = createRouter(window);
    expect(router.route.get()).toBe("diagnostics");
    router.navigate("settings");
    expect(window.location.hash).toBe("#/settings");
    expect(router.route.get()).toBe("settings");
    window.location.hash = "#/account";
    window.dispatchEvent(new HashChangeEvent("hashchange"));
    expect(router.route.get()).toBe("account");
    router.stop();
    window.location.hash = "#/home";
    window.dispatchEvent(new HashChangeEvent("hashchange"));
    expect(router.route.get()).toBe("account");
  });
});
