// The pacer: bursts reach the design at most once per gap, reorders wait the order gap, and a
// new configuration goes through at once.
import { describe, expect, it } from "vitest";
import { pacer } from "../../../app/overlays/web/core/pace.js";

function virtualClock() {
  let now = 0;
  const timers = new Map();
  let next = 1;
  return {
    now: () => now,
    setTimeout: (fn, ms) => {
      timers.set(next, { at: now + ms, fn });
      return next++;
    },
    clearTimeout: (id) => timers.delete(id),
    advance(ms) {
      const end = now + ms;
      for (;;) {
        const due = [...timers.entries()].filter(([, t]) => t.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
        if (!due) break;
        timers.delete(due[0]);
        now = due[1].at;
        due[1].fn();
      }
      now = end;
    },
  };
}

const state = (over = {}) => ({
  meta: { id: "neon" },
  kind: "top_gifters",
  count: 5,
  title: "T",
  lang: "es",
  live: true,
  accentRgb: null,
  params: {},
  entries: [{ key: "a" }, { key: "b" }],
  ...over,
});

function setup() {
  const clock = virtualClock();
  const seen = [];
  const p = pacer((s) => seen.push([clock.now(), s.tag]), clock);
  return { clock, seen, p };
}

describe("pacer", () => {
  it("delivers two states 100 ms apart 1000 ms apart, and a title change at once", () => {
    const { clock, seen, p } = setup();
    p.push(state({ tag: 1 }));
    clock.advance(100);
    p.push(state({ tag: 2 }));
    clock.advance(2000);
    expect(seen).toEqual([
      [0, 1],
      [1000, 2],
    ]);
    p.push(state({ tag: 3, title: "New" }));
    expect(seen.at(-1)).toEqual([2100, 3]);
  });

  it("lets the latest waiting state win and waits the order gap for a reorder", () => {
    const { clock, seen, p } = setup();
    p.push(state({ tag: 1 }));
    clock.advance(200);
    p.push(state({ tag: 2 }));
    clock.advance(100);
    p.push(state({ tag: 3, entries: [{ key: "b" }, { key: "a" }] }));
    clock.advance(3000);
    expect(seen).toEqual([
      [0, 1],
      [1400, 3],
    ]);
  });

  it("honours a design's pace and forgets the history on reset", () => {
    const { clock, seen, p } = setup();
    const slow = { gap: 1200, orderGap: 1600 };
    p.push(state({ tag: 1 }), slow);
    clock.advance(10);
    p.push(state({ tag: 2 }), slow);
    clock.advance(1500);
    expect(seen).toEqual([
      [0, 1],
      [1200, 2],
    ]);
    p.reset();
    p.push(state({ tag: 3 }), slow);
    expect(seen.at(-1)).toEqual([1510, 3]);
  });
});
