import { describe, expect, it } from "vitest";
import { createIpc } from "../src/shared/ipc";
import { followPageNavigation, kNavigateEvent } from "../src/shared/page_navigation";
import type { Route } from "../src/shared/routes";
import { FakeBridge } from "./fake_bridge";

describe("navigation asked by a page of the window", () => {
  it("opens known routes, ignores anything else, until stopped", async () => {
    const bridge = new FakeBridge();
    const seen: Route[] = [];
    const stop = await followPageNavigation(createIpc(bridge), (route) => seen.push(route));
    for (const payload of [
      { route: "diagnostics" },
      { route: "rules" },
      { route: "nowhere" },
      { route: "__proto__" },
      { route: 7 },
      null,
      "live",
      { route: "live" },
    ]) {
      bridge.emit(kNavigateEvent, payload);
    }
    expect(seen).toEqual(["diagnostics", "rules", "live"]);
    stop();
    expect(bridge.listenerCount(kNavigateEvent)).toBe(0);
  });
});
