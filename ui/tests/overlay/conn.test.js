// The overlay page's connection: one GET and the WebSocket at once, back-off between attempts,
// polling every 2 s after three failures until a socket opens, and the not-found state.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { connect } from "../../../app/overlays/web/core/conn.js";

const kHttp = "http://127.0.0.1:17920/v1/overlays/7";

// A browser's fetch, WebSocket and timers under test control. `answer` is what the next GETs get:
// a status with a body, or "network" for a failed request.
function fakeEnv({ random = 0.5 } = {}) {
  const env = {
    answer: { status: 200, body: { type: "snapshot", v: 2 } },
    gets: [],
    sockets: [],
    refuseSockets: false,
    Math: { random: () => random },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id),
    setInterval: (fn, ms) => setInterval(fn, ms),
    clearInterval: (id) => clearInterval(id),
  };
  env.fetch = async (url, init) => {
    env.gets.push({ url, init, at: Date.now() });
    const { answer } = env;
    if (answer === "network") throw new TypeError("Failed to fetch");
    return { status: answer.status, ok: answer.status >= 200 && answer.status < 300, json: async () => answer.body };
  };
  env.WebSocket = class {
    constructor(url) {
      if (env.refuseSockets) throw new SyntaxError("refused");
      this.url = url;
      this.at = Date.now();
      this.listeners = {};
      env.sockets.push(this);
    }
    addEventListener(type, fn) {
      (this.listeners[type] ??= []).push(fn);
    }
    fire(type, event = {}) {
      for (const fn of this.listeners[type] ?? []) fn(event);
    }
    close() {}
  };
  env.last = () => env.sockets.at(-1);
  return env;
}

function start(env) {
  const statuses = [];
  const snapshots = [];
  const handle = connect(
    { base: "http://127.0.0.1:17920", id: 7, onSnapshot: (s) => snapshots.push(s), onStatus: (s) => statuses.push(s) },
    env,
  );
  return { statuses, snapshots, handle };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

describe("overlay connection", () => {
  it("fetches once, opens the WebSocket and delivers only snapshot messages", async () => {
    const env = fakeEnv();
    const { statuses, snapshots } = start(env);
    await flush();
    expect(env.gets.map((g) => [g.url, g.init.cache])).toEqual([[kHttp, "no-store"]]);
    expect(env.last().url).toBe("ws://127.0.0.1:17920/v1/overlays/7/ws");
    expect(statuses).toEqual(["connecting"]);
    env.last().fire("open");
    for (const data of ['{"type":"snapshot","v":2,"id":7}', '{"type":"ping"}', "{", "[]", "null"]) {
      env.last().fire("message", { data });
    }
    env.last().fire("message", { data: new ArrayBuffer(2) });
    expect(statuses).toEqual(["connecting", "live"]);
    expect(snapshots).toEqual([
      { type: "snapshot", v: 2 },
      { type: "snapshot", v: 2, id: 7 },
    ]);
  });

  it("backs off 1, 2 and 4 s, then polls every 2 s until a socket opens", async () => {
    const env = fakeEnv();
    const { statuses } = start(env);
    await flush();
    for (let failure = 1; failure <= 3; failure += 1) {
      env.last().fire("close", { code: 1006 });
      await vi.advanceTimersByTimeAsync([1000, 2000, 4000][failure - 1]);
    }
    expect(env.sockets.map((s) => s.at)).toEqual([0, 1000, 3000, 7000]);
    expect(statuses).toEqual(["connecting", "offline", "polling"]);
    // The poll started at the third failure (3000 ms): GETs at 5000 and 7000 beside the first.
    expect(env.gets.map((g) => g.at)).toEqual([0, 5000, 7000]);
    await vi.advanceTimersByTimeAsync(2000);
    expect(statuses.at(-1)).toBe("polling");
    env.last().fire("open");
    const polled = env.gets.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(env.gets.length).toBe(polled);
    expect(statuses.at(-1)).toBe("live");
  });

  it("waits the back-off times the random factor, at most 30 s, with one attempt at a time", async () => {
    for (const [random, wait] of [
      [0, 800],
      [0.999, 1199.6],
    ]) {
      const env = fakeEnv({ random });
      start(env);
      await flush();
      env.last().fire("close", { code: 1006 });
      env.last().fire("close", { code: 1006 }); // a second close schedules nothing more
      await vi.advanceTimersByTimeAsync(Math.floor(wait) - 1);
      expect(env.sockets.length).toBe(1);
      await vi.advanceTimersByTimeAsync(3);
      expect(env.sockets.length).toBe(2);
      vi.clearAllTimers();
    }
    const env = fakeEnv();
    start(env);
    await flush();
    const waits = [];
    for (let i = 0; i < 8; i += 1) {
      const closedAt = Date.now();
      env.last().fire("close", { code: 1006 });
      await vi.advanceTimersByTimeAsync(30_000);
      waits.push(env.last().at - closedAt);
    }
    expect(waits).toEqual([1000, 2000, 4000, 8000, 16_000, 30_000, 30_000, 30_000]);
  });

  it("schedules the next attempt when a WebSocket cannot even be created", async () => {
    const env = fakeEnv();
    env.refuseSockets = true;
    start(env);
    await flush();
    expect(env.sockets.length).toBe(0);
    env.refuseSockets = false;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(env.sockets.length).toBe(1);
  });

  it("is not found after a 404 or a close 4404 until a socket opens again", async () => {
    const env = fakeEnv();
    env.answer = { status: 404, body: {} };
    const { statuses, snapshots } = start(env);
    await flush();
    expect(statuses).toEqual(["connecting", "not_found"]);
    env.last().fire("close", { code: 1006 });
    expect(statuses.at(-1)).toBe("not_found");
    await vi.advanceTimersByTimeAsync(1000);
    env.answer = { status: 200, body: { type: "snapshot", v: 2 } };
    env.last().fire("open");
    expect(statuses.at(-1)).toBe("live");
    // The overlay is deleted while its socket is open: the close fetches at once and learns it.
    env.answer = { status: 404, body: {} };
    const before = env.gets.length;
    env.last().fire("close", { code: 4404 });
    await flush();
    expect(env.gets.length).toBe(before + 1);
    expect(statuses.at(-1)).toBe("not_found");
    expect(snapshots).toEqual([]);
  });

  it("reports a failed GET as offline only while the socket is closed and the overlay known", async () => {
    const env = fakeEnv();
    env.answer = "network";
    const { statuses } = start(env);
    await flush();
    expect(statuses).toEqual(["connecting", "offline"]);
    env.last().fire("open");
    env.last().fire("close", { code: 1006 }); // an open socket's close fetches once, which fails
    await flush();
    expect(statuses).toEqual(["connecting", "offline", "live", "offline"]);
  });
});
