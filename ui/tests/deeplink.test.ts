import { describe, expect, it } from "vitest";
import { followDeepLinks, routeForDeepLink } from "../src/shared/deeplink";
import { createIpc } from "../src/shared/ipc";
import type { Route } from "../src/shared/routes";
import { commandError, FakeBridge, flush } from "./fake_bridge";

describe("deep-link routes", () => {
  it.each([
    ["inicio", "home"],
    ["cuenta", "account"],
    ["Inicio", null],
    ["ajustes", null],
    ["toString", null],
    ["__proto__", null],
    ["", null],
    [null, null],
    [undefined, null],
    [7, null],
  ])("maps %j to %j", (target, route) => {
    expect(routeForDeepLink(target)).toBe(route);
  });
});

describe("following deep links", () => {
  const follow = async (bridge: FakeBridge) => {
    const seen: Route[] = [];
    const stop = await followDeepLinks(createIpc(bridge), (route) => seen.push(route));
    return { seen, stop };
  };

  it.each([
    ["cuenta", ["account"]],
    ["inicio", ["home"]],
    [null, []],
    ["perfil", []],
  ])("takes the pending route %j once at start", async (pending, expected) => {
    const bridge = new FakeBridge().on("deeplink_take_pending", () => pending);
    const { seen } = await follow(bridge);
    expect(seen).toEqual(expected);
    expect(bridge.commands()).toEqual(["deeplink_take_pending"]);
  });

  it("follows navigate:requested, ignoring targets it does not know, until stopped", async () => {
    const bridge = new FakeBridge().on("deeplink_take_pending", () => null);
    const { seen, stop } = await follow(bridge);
    bridge.emit("navigate:requested", { target: "cuenta" });
    bridge.emit("navigate:requested", { target: "ajustes" });
    bridge.emit("navigate:requested", null);
    bridge.emit("navigate:requested", { target: "inicio" });
    expect(seen).toEqual(["account", "home"]);
    stop();
    expect(bridge.listenerCount("navigate:requested")).toBe(0);
  });

  it("listens before taking the pending route, so a link that comes in between is not lost", async () => {
    let answer!: (value: unknown) => void;
    const bridge = new FakeBridge().on("deeplink_take_pending", () => new Promise((resolve) => (answer = resolve)));
    const seen: Route[] = [];
    const following = followDeepLinks(createIpc(bridge), (route) => seen.push(route));
    await flush();
    bridge.emit("navigate:requested", { target: "cuenta" });
    answer(null);
    await following;
    expect(seen).toEqual(["account"]);
  });

  it("a failed take leaves the screen and still follows events", async () => {
    const bridge = new FakeBridge().on("deeplink_take_pending", () => {
      throw commandError("COMMON_INTERNAL");
    });
    const { seen } = await follow(bridge);
    expect(seen).toEqual([]);
    bridge.emit("navigate:requested", { target: "inicio" });
    expect(seen).toEqual(["home"]);
  });
});
