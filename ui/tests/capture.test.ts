import { describe, expect, it } from "vitest";
import { captureTextKey, createCaptureStatus, readCaptureStatus } from "../src/capture/_hooks/use_capture_status";
import { captureFailure, createConnect } from "../src/capture/_hooks/use_connect";
import { addToFeed, createEventFeed, type FeedItem } from "../src/capture/_hooks/use_event_feed";
import { kCatalog, kSupportedLanguages } from "../src/shared/catalog";
import { kLiveBeatMs } from "../src/shared/live_beat";
import { createIpc } from "../src/shared/ipc";
import { commandError, FakeBridge, flush } from "./fake_bridge";

const counters = { diamonds: 0, gifts: 0, likes: 0, comments: 0, viewers: 0, follows: 0, shares: 0, subscribes: 0 };

function view(state: string, extra: Record<string, unknown> = {}) {
  return {
    state,
    observer: false,
    uniqueId: null,
    account: null,
    live: null,
    counters,
    reconnectAttempt: 0,
    maxReconnects: 3,
    lastError: null,
    noSessionWarning: false,
    observerAllowed: true,
    ownership: null,
    ...extra,
  };
}

function item(id: string, type: string, extra: Partial<FeedItem> = {}) {
  return {
    id,
    type,
    ts: "2026-12-14T17:20:05.123Z",
    uniqueId: "ana",
    nickname: "Ana",
    avatarUrl: null,
    giftName: null,
    giftImageUrl: null,
    count: null,
    streakTotal: null,
    streakEnded: null,
    text: null,
    likeTotal: null,
    viewersCurrent: null,
    months: null,
    ...extra,
  };
}

// Until the live beat has shown what the events brought.
const beat = () => new Promise<void>((resolve) => setTimeout(resolve, kLiveBeatMs + 5));

const rose = (id: string, uniqueId: string, total: number, ended: boolean) =>
  item(id, "gift", { uniqueId, giftName: "Rose", count: 1, streakTotal: total, streakEnded: ended });

describe("capture status", () => {
  it("reads the status, then follows every capture://status", async () => {
    const bridge = new FakeBridge().on("capture_status", () => view("idle", { observerAllowed: false }));
    const status = createCaptureStatus(createIpc(bridge));
    await status.start();
    expect(status.state.get().value?.observerAllowed).toBe(false);
    bridge.emit(
      "capture://status",
      view("streaming", {
        observer: true,
        uniqueId: "ana",
        counters: { ...counters, gifts: 4, diamonds: 20 },
        live: { liveId: "l-1", roomId: "7", uniqueId: "ana", observer: true, startedAt: "2026-12-14T17:20:05+00:00" },
      }),
    );
    expect(status.state.get().value?.state).toBe("idle");
    await beat();
    const value = status.state.get().value;
    expect(value?.state).toBe("streaming");
    expect(value?.counters).toEqual({ ...counters, gifts: 4, diamonds: 20 });
    expect(value?.live?.uniqueId).toBe("ana");
    status.stop();
    expect(bridge.listenerCount("capture://status")).toBe(0);
  });

  it("a status pushed during the read wins over the read's answer", async () => {
    let answer!: (value: unknown) => void;
    const bridge = new FakeBridge().on("capture_status", () => new Promise((resolve) => (answer = resolve)));
    const status = createCaptureStatus(createIpc(bridge));
    const started = status.start();
    await flush();
    bridge.emit("capture://status", view("connecting"));
    answer(view("idle"));
    await started;
    await beat();
    expect(status.state.get().value?.state).toBe("connecting");
  });

  it("an unreadable status is the empty one", () => {
    expect(readCaptureStatus({ state: "flying", counters: { gifts: -2, likes: "9" }, reconnectAttempt: 2.7 })).toEqual({
      ...view("idle", { observerAllowed: false, maxReconnects: 0 }),
      reconnectAttempt: 2,
    });
  });
});

describe("connect", () => {
  function setup() {
    const bridge = new FakeBridge().on("capture_status", () => view("idle"));
    const ipc = createIpc(bridge);
    const status = createCaptureStatus(ipc);
    return { bridge, status, connect: createConnect(ipc, status) };
  }

  it.each([
    ["own", "@ana", { mode: "own", uniqueId: null }],
    ["observer", " @ana ", { mode: "observer", uniqueId: " @ana " }],
  ] as const)("starts in %s mode", async (mode, handle, req) => {
    const { bridge, status, connect } = setup();
    bridge.on("capture_start", () => view("launching", { observer: mode === "observer" }));
    await status.start();
    connect.setMode(mode);
    connect.setHandle(handle);
    await connect.start();
    expect(bridge.calls.at(-1)).toEqual({ cmd: "capture_start", args: { req } });
    expect(status.state.get().value?.state).toBe("launching");
    expect(connect.state.get().busy).toBeNull();
  });

  it("the start's answer does not replace a newer status pushed while it was on its way", async () => {
    const { bridge, status, connect } = setup();
    bridge.on("capture_start", () => {
      bridge.emit("capture://status", view("checking_session"));
      return view("launching");
    });
    await status.start();
    await connect.start();
    await beat();
    expect(status.state.get().value?.state).toBe("checking_session");
  });

  it("stop shows the final status; the login shows the account and reads the status again", async () => {
    const { bridge, status, connect } = setup();
    bridge
      .on("capture_stop", () => view("idle", { lastError: "user_stop" }))
      .on("capture_open_login", () => ({ userId: "1", uniqueId: "ana", nickname: "Ana" }));
    await status.start();
    await connect.stop();
    expect(status.state.get().value?.lastError).toBe("user_stop");
    await connect.openLogin();
    expect(connect.state.get().login).toEqual({ account: { userId: "1", uniqueId: "ana", nickname: "Ana" } });
    expect(bridge.commands()).toEqual(["capture_status", "capture_stop", "capture_open_login", "capture_status"]);
    bridge.on("capture_open_login", () => null);
    await connect.openLogin();
    expect(connect.state.get().login).toEqual({ account: null });
  });

  it("a second action while one runs is ignored", async () => {
    const { bridge, connect } = setup();
    let answer!: (value: unknown) => void;
    bridge.on("capture_start", () => new Promise((resolve) => (answer = resolve)));
    const first = connect.start();
    await flush();
    await connect.openLogin();
    expect(connect.state.get().busy).toBe("start");
    answer(view("launching"));
    await first;
    expect(bridge.commands()).toEqual(["capture_start"]);
  });

  it("a refused start shows the text of its code and the Chrome paths looked at", async () => {
    const { bridge, connect } = setup();
    bridge.on("capture_start", () => {
      throw { code: "chrome_not_found", checked: ["/Applications/Google Chrome.app"] };
    });
    await connect.start();
    expect(connect.state.get().error).toEqual({
      code: "chrome_not_found",
      i18n_key: "agent:capture.end_reason.chrome_not_found",
      retry_after_ms: null,
      checked: ["/Applications/Google Chrome.app"],
    });
    bridge.on("capture_start", () => view("launching"));
    await connect.start();
    expect(connect.state.get().error).toBeNull();
  });

  it.each([
    [{ code: "invalid_unique_id", checked: [] }, "invalid_unique_id", "agent:capture.errors.invalid_unique_id"],
    [
      { code: "observer_not_allowed", checked: [] },
      "observer_not_allowed",
      "agent:capture.errors.observer_not_allowed",
    ],
    [{ code: "launch_failed", checked: [] }, "launch_failed", "agent:capture.end_reason.launch_failed"],
    [{ code: "something_new", checked: [] }, "something_new", "errors:COMMON_INTERNAL"],
    [commandError("AUTH_NOT_LOGGED_IN"), "AUTH_NOT_LOGGED_IN", "errors:AUTH_NOT_LOGGED_IN"],
    [{ code: "SHELL_INVALID_ARGS", message: "missing field mode" }, "SHELL_INVALID_ARGS", "errors:COMMON_INTERNAL"],
    ["boom", "COMMON_INTERNAL", "errors:COMMON_INTERNAL"],
  ])("maps the refusal %j to its text", (raw, code, key) => {
    const failure = captureFailure(raw);
    expect([failure.code, failure.i18n_key]).toEqual([code, key]);
  });

  it("every capture code that has a key has its text in every language", () => {
    const codes = [
      "user_stop",
      "live_ended",
      "browser_closed",
      "chrome_crashed",
      "login_timeout",
      "ownership_mismatch",
      "not_live",
      "chrome_not_found",
      "launch_failed",
      "link_tiktok_taken",
      "ownership_unavailable",
      "cdp",
      "cdp_timeout",
      "invalid_unique_id",
      "observer_not_allowed",
      "own_live_not_allowed",
      "already_running",
      "account_unreadable",
    ];
    for (const code of codes) {
      const key = captureTextKey(code);
      expect(key, code).not.toBeNull();
      for (const lang of kSupportedLanguages) {
        expect(kCatalog.texts.get(lang)?.has(key ?? ""), `${lang} ${key}`).toBe(true);
      }
    }
    expect(captureTextKey("Chrome salió con 1")).toBeNull();
  });
});

describe("event feed", () => {
  const ids = (feed: FeedItem[]) => feed.map((row) => row.id);

  it("keeps the newest items first, at most the limit, and leaves viewer counts out", () => {
    let feed: FeedItem[] = [];
    feed = addToFeed(feed, [item("a", "comment", { text: "hola" }), item("v", "viewers", { viewersCurrent: 9 })], 3);
    feed = addToFeed(feed, [item("b", "like", { count: 5 }), item("c", "follow"), item("d", "join")], 3);
    expect(ids(feed)).toEqual(["d", "c", "b"]);
    expect(addToFeed(feed, "not a batch", 3)).toBe(feed);
    expect(ids(addToFeed([], [null, { id: 7, type: "gift" }, { type: "like" }, item("e", "share")]))).toEqual(["e"]);
  });

  it("the updates of one streak are one row until it ends", () => {
    const feed = addToFeed(
      [],
      [rose("1", "ana", 1, false), rose("2", "bob", 1, false), rose("3", "ana", 3, false), rose("4", "ana", 5, true)],
    );
    expect(feed.map((row) => [row.id, row.uniqueId, row.streakTotal, row.streakEnded])).toEqual([
      ["4", "ana", 5, true],
      ["2", "bob", 1, false],
    ]);
    expect(ids(addToFeed(feed, [rose("5", "ana", 1, false)]))).toEqual(["5", "4", "2"]);
    const plain = item("6", "gift", { giftName: "Rose", count: 2 });
    expect(ids(addToFeed(addToFeed([], [plain]), [{ ...plain, id: "7" }]))).toEqual(["7", "6"]);
  });

  it("300 items in three batches reach the list in one update on the live beat, bounded, in order", async () => {
    const bridge = new FakeBridge();
    const feed = createEventFeed(createIpc(bridge), 200);
    await feed.start();
    let updates = 0;
    feed.items.subscribe(() => updates++);
    for (let b = 0; b < 3; b++) {
      bridge.emit(
        "capture://events",
        Array.from({ length: 100 }, (_, i) => item(`g${b * 100 + i}`, "gift", { giftName: "Rose", count: 1 })),
      );
    }
    expect(feed.items.get()).toEqual([]);
    await beat();
    const rows = feed.items.get();
    expect(updates).toBe(1);
    expect(rows).toHaveLength(200);
    expect([rows[0]?.id, rows[199]?.id]).toEqual(["g299", "g100"]);
    bridge.emit("capture://events", [item("late", "comment", { text: "hi" })]);
    feed.stop();
    await beat();
    expect(feed.items.get()[0]?.id).toBe("g299");
    expect(bridge.listenerCount("capture://events")).toBe(0);
  });
});
