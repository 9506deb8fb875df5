// kinds/live_king.js - whoever gives the most wears the crown; the runner-up challenges.
import { demoBoard } from "../core/demo.js";
import { rows } from "../core/ranking.js";

export function toView(state) {
  const [king = null, challenger = null] = rows(state.data.board?.top, 2);
  return {
    king,
    challenger: state.params.show_challenger === false ? null : challenger,
    gap: king && challenger ? Math.max(0, king.value - challenger.value) : 0,
    gapText:
      king && challenger
        ? state.t("behind", { n: Math.max(0, king.value - challenger.value) })
        : "",
    entries: [king, challenger].filter(Boolean),
    hasData: king !== null,
    metric: String(state.params.metric ?? "diamonds"),
  };
}

// Tells whether a state crowns a new king. The first state, a reload, a metric change and a new
// round only remember the king.
export function kingWatch() {
  let last = null;
  return (state) => {
    const key = state.king?.key ?? null;
    const scope = `${state.metric}|${state.round?.n ?? 1}`;
    const crowned =
      last !== null && last.scope === scope && key !== null && key !== last.key;
    last = { key, scope };
    return crowned;
  };
}

export const demoEvery = 1800;

export function demo(ctx) {
  const totals = ctx.users
    .slice(0, 4)
    .map((user, i) => ({ user, value: 200 - i * 30 }));
  return {
    next() {
      totals[Math.floor(ctx.rng() * 3)].value += Math.round(
        10 + ctx.rng() * 60,
      );
      return { data: { board: demoBoard(totals) } };
    },
  };
}
