// The kinds' views: stepped goals, the crowning of a new king, the poll's states, the battle's
// outcome, the clock that waits with its duration and expiring feed rows.
import { describe, expect, it } from "vitest";
import { translator } from "../../../app/overlays/web/core/i18n.js";
import { toView as feedView } from "../../../app/overlays/web/kinds/activity_feed.js";
import { toView as pollView } from "../../../app/overlays/web/kinds/chat_poll.js";
import { goalView } from "../../../app/overlays/web/kinds/goal_bar.js";
import { kingWatch, toView as kingView } from "../../../app/overlays/web/kinds/live_king.js";
import { toView as battleView } from "../../../app/overlays/web/kinds/team_battle.js";
import { toView as timerView } from "../../../app/overlays/web/kinds/timer.js";

const t = translator({ en: { wins: "{{team}} wins!", tie: "Tie", behind: "{{n}} behind" } }, "en");
const state = (data, params = {}, extra = {}) => ({
  data,
  params,
  t,
  count: 3,
  localMs: (ms) => ms,
  round: { n: 1 },
  ...extra,
});

describe("goal_bar", () => {
  it.each([
    ["next", 0, { goal: 100, from: 0, ratio: 0, reached: 0, step: 1 }],
    ["next", 150, { goal: 200, from: 100, ratio: 0.5, reached: 1, step: 2 }],
    ["next", 200, { goal: 300, from: 200, ratio: 0, reached: 2, step: 3 }],
    ["keep", 150, { goal: 100, ratio: 1, full: true, reached: 1 }],
    ["keep", 40, { goal: 100, ratio: 0.4, full: false, reached: 0 }],
  ])("on_reach %s at %d", (onReach, value, want) => {
    expect(goalView(value, 100, onReach)).toMatchObject(want);
  });
});

describe("live_king", () => {
  const board = (...names) => ({ board: { top: names.map(([n, v]) => ({ user_id: n, nickname: n, value: v })) } });
  const view = (data, metric = "diamonds", n = 1) => ({ ...kingView(state(data, { metric })), metric, round: { n } });

  it("crowns only a change of king within one metric and round", () => {
    const watch = kingWatch();
    const steps = [
      [view(board(["ana", 10], ["bo", 5])), false], // mount
      [view(board(["ana", 12], ["bo", 11])), false],
      [view(board(["bo", 20], ["ana", 12])), true],
      [view(board(["ana", 3]), "likes"), false], // metric change
      [view(board(["cy", 9]), "likes", 2), false], // new round
      [view(board(["ana", 30], ["cy", 9]), "likes", 2), true],
    ];
    expect(steps.map(([s]) => watch(s))).toEqual(steps.map(([, want]) => want));
  });

  it("gives the challenger's gap unless the challenger is hidden", () => {
    expect(kingView(state(board(["a", 50], ["b", 20]))).gapText).toBe("30 behind");
    expect(kingView(state(board(["a", 50], ["b", 20]), { show_challenger: false })).challenger).toBeNull();
  });
});

describe("chat_poll", () => {
  const poll = (pollSource, votes, params = {}) =>
    pollView(
      state(
        { poll: pollSource, votes: { votes, total: votes.reduce((a, b) => a + b, 0) } },
        { options: ["A", "B", "C"], timed: true, ...params },
      ),
    );

  it("names the winner once ended, or a tie", () => {
    const ended = poll({ state: "ended" }, [3, 1, 0]);
    expect(ended.options.map((o) => [o.pct, o.leader, o.winner])).toEqual([
      [75, true, true],
      [25, false, false],
      [0, false, false],
    ]);
    expect(poll({ state: "ended" }, [2, 2, 0]).tie).toBe(true);
    expect(poll({ state: "running" }, [3, 1, 0]).options[0].winner).toBe(false);
  });

  it("counts a paused gate as running when not timed", () => {
    expect(poll({ state: "paused" }, [0, 0, 0], { timed: false }).pollState).toBe("running");
    expect(poll({ state: "paused", remaining_ms: 5000 }, [0, 0, 0]).pollState).toBe("paused");
  });
});

describe("team_battle", () => {
  const battle = (a, b, fight, params = {}) =>
    battleView(
      state(
        { a: { value: a }, b: { value: b }, fight },
        { a_name: "Red", b_name: "Blue", a_color: "#ff0000", b_color: "#00f", timed: false, goal: 0, ...params },
      ),
    );

  it.each([
    [10, 5, { state: "running" }, {}, ""],
    [10, 5, { state: "ended" }, {}, "Red wins!"],
    [5, 5, { state: "ended" }, {}, "Tie"],
    [3, 100, { state: "running" }, { goal: 100 }, "Blue wins!"],
  ])("a %d to %d battle reads %j", (a, b, fight, params, want) => {
    expect(battle(a, b, fight, params).resultText).toBe(want);
  });

  it("takes the team colours and shares the meter", () => {
    const view = battle(30, 10, { state: "running" });
    expect([view.a.color, view.b.color, view.share]).toEqual(["rgb(255,0,0)", "rgb(0,0,255)", 0.75]);
    expect(battle(0, 0, { state: "idle" }).share).toBe(0.5);
  });
});

describe("timer", () => {
  it("waits with the configured duration before the first start", () => {
    expect(timerView(state({}, { duration: 90 })).left()).toBe(90_000);
    expect(timerView(state({ clock: { state: "idle", remaining_ms: 0 } }, {})).left()).toBe(300_000);
    expect(timerView(state({ clock: { state: "paused", remaining_ms: 4200 } }, { duration: 90 })).left()).toBe(4200);
  });

  it("names the auction's winner once it has ended", () => {
    const bids = {
      top: [
        { user_id: "1", nickname: "Ana", value: 40 },
        { user_id: "2", nickname: "Bo", value: 20 },
      ],
    };
    const running = timerView(
      state({ clock: { state: "running", ends_at_ms: Date.now() + 5000 }, bids }, { mode: "auction" }),
    );
    expect([running.winner, running.entries.length]).toEqual([null, 3]);
    const ended = timerView(state({ clock: { state: "ended", remaining_ms: 0 }, bids }, { mode: "auction" }));
    expect(ended.winner?.nickname).toBe("Ana");
  });
});

describe("activity_feed", () => {
  it("keeps count rows and drops those past their row life", () => {
    const now = Date.now();
    const items = [
      { id: 3, type: "follow", at_ms: now - 1000, user: { user_id: "a", nickname: "Ana" } },
      {
        id: 2,
        type: "gift",
        at_ms: now - 9000,
        user: { user_id: "b", nickname: "Bo" },
        gift: { name: "Rose", diamonds: 1 },
      },
      { id: 1, type: "like", at_ms: now - 1000, count: 5, user: { user_id: "c" } },
    ];
    expect(feedView(state({ feed: { items } }, { row_life: 0 }, { count: 2 })).entries.map((e) => e.key)).toEqual([
      "e3",
      "e2",
    ]);
    expect(feedView(state({ feed: { items } }, { row_life: 5 })).entries.map((e) => e.key)).toEqual(["e3", "e1"]);
  });
});
