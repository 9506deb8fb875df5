// kinds/new_followers.js - counts new followers and shows the latest one.
import { eventItem } from "./activity_feed.js";
import { ratio } from "../core/fx.js";

export function toView(state) {
  const count = Math.max(0, Number(state.data.count?.value) || 0);
  const first = Array.isArray(state.data.last?.items)
    ? state.data.last.items[0]
    : null;
  const latest = first ? eventItem(first, state.t) : null;
  const goal = Math.max(0, Number(state.params.goal) || 0);
  return {
    followers: count,
    latest,
    goal,
    goalText: goal > 0 ? state.t("goal", { goal }) : "",
    ratio: goal > 0 ? ratio(count, goal) : 0,
    hasData: count > 0 || latest !== null,
    instant: latest?.key ?? null,
  };
}

export const demoEvery = 1500;

export function demo(ctx) {
  let value = 12;
  let id = 0;
  return {
    next() {
      value += 1;
      id += 1;
      const user = ctx.users[id % ctx.users.length];
      return {
        data: {
          count: { value },
          last: {
            items: [{ at_ms: ctx.now(), count: 1, id, type: "follow", user }],
          },
        },
      };
    },
  };
}
