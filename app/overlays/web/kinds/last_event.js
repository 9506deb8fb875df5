// kinds/last_event.js - the latest gift, follow, share or subscription.
import { demoItem, eventItem } from "./activity_feed.js";

export function toView(state) {
  const first = Array.isArray(state.data.last?.items)
    ? state.data.last.items[0]
    : null;
  const item = first ? eventItem(first, state.t) : null;
  const hideAfterMs = Math.max(0, Number(state.params.hide_after) || 0) * 1000;
  const localAt = item ? state.localMs(item.at_ms) : null;
  return {
    item,
    entries: item ? [item] : [],
    hideAfterMs,
    hideAt:
      item && hideAfterMs > 0 && localAt !== null
        ? localAt + hideAfterMs
        : null,
    hasData: item !== null,
    instant: item?.key ?? null,
  };
}

export const demoEvery = 1300;

export function demo(ctx) {
  let id = 0;
  return {
    next() {
      id += 1;
      return {
        data: {
          last: {
            items: [
              demoItem(ctx, id, [
                "gift",
                "follow",
                "share",
                "subscribe",
                "gift",
              ]),
            ],
          },
        },
      };
    },
  };
}
