// kinds/team_battle.js - two teams scoring by gifts (diamonds) or chat words.
import { battleView } from "../core/battle.js";
import { demoBoard } from "../core/demo.js";

export function toView(state) {
  const view = battleView(state);
  return {
    ...view,
    hasData: view.total > 0 || view.phase !== "idle",
    instant: `${view.phase}|${view.over}`,
  };
}

export const demoEvery = 1400;

export function demo(ctx) {
  const started = ctx.now();
  const length = (Number(ctx.params.duration) || 180) * 1000;
  const a = ctx.users.slice(0, 3).map((user) => ({ user, value: 10 }));
  const b = ctx.users.slice(3, 6).map((user) => ({ user, value: 8 }));
  return {
    next() {
      const side = ctx.rng() < 0.5 ? a : b;
      side[Math.floor(ctx.rng() * side.length)].value += Math.round(
        5 + ctx.rng() * 40,
      );
      const now = ctx.now();
      const ends = started + length * Math.ceil((now - started + 1) / length);
      const sum = (list) => list.reduce((s, e) => s + e.value, 0);
      return {
        data: {
          fight: {
            state: "running",
            open: true,
            started_at_ms: started,
            ends_at_ms: ends,
            remaining_ms: ends - now,
            added_ms: 0,
          },
          a: { value: sum(a) },
          b: { value: sum(b) },
          top_a: demoBoard(a),
          top_b: demoBoard(b),
        },
      };
    },
  };
}
