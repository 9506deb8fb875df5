// kinds/top_gifters.js - who has sent the most diamonds.
import { demoBoard } from "../core/demo.js";
import { boardView } from "../core/ranking.js";

export const toView = boardView;

export function boardDemo(ctx, scale) {
  const totals = ctx.users
    .slice(0, 8)
    .map((user, i) => ({
      user,
      value: Math.round((400 - i * 45) * scale * (0.6 + ctx.rng())),
    }));
  return {
    next() {
      const pick = totals[Math.floor(ctx.rng() * totals.length)];
      pick.value += Math.round((5 + ctx.rng() * 120) * scale);
      return { data: { board: demoBoard(totals) } };
    },
  };
}

export const demo = (ctx) => boardDemo(ctx, 1);
