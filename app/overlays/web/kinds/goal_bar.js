// kinds/goal_bar.js - progress towards a goal; "next" steps the goal up each time it is reached.
export function goalView(value, goal, onReach) {
  const g = Math.max(1, Number(goal) || 1);
  const v = Math.max(0, Number(value) || 0);
  if (onReach === "keep") {
    return {
      value: v,
      goal: g,
      from: 0,
      ratio: Math.min(1, v / g),
      reached: v >= g ? 1 : 0,
      full: v >= g,
      step: 1,
    };
  }
  const reached = Math.floor(v / g);
  const target = g * (reached + 1);
  return {
    value: v,
    goal: target,
    from: g * reached,
    ratio: (v - g * reached) / g,
    reached,
    full: false,
    step: reached + 1,
  };
}

export function toView(state) {
  const p = state.params;
  const total = state.data.total?.value;
  const metric = String(p.metric ?? "likes");
  const unit =
    metric === "gift"
      ? state.t("metric_gift")
      : state.t(`config.metric.options.${metric}`);
  const view = goalView(total, p.goal, p.on_reach);
  return {
    ...view,
    metric,
    unit,
    label: view.full
      ? state.t("goal_reached")
      : state.t("goal_n", { n: view.step }),
    doneText:
      view.reached > 0
        ? state.t("done_n", { n: view.reached, count: view.reached })
        : "",
    hasData: total !== undefined,
    instant: view.step,
  };
}

export const demoEvery = 1500;

export function demo(ctx) {
  let value = Math.round((Number(ctx.params.goal) || 1000) * 0.35);
  return {
    next() {
      value += Math.round(
        (Number(ctx.params.goal) || 1000) * (0.02 + ctx.rng() * 0.06),
      );
      return { data: { total: { value } } };
    },
  };
}
