// kinds/activity_feed.js - the latest interactions of the live, one per row.
import { giftImage } from "../core/fx.js";

const text = (value) =>
  typeof value === "string"
    ? value
    : typeof value === "number"
      ? String(value)
      : "";

// One "last" item as a display row: who, what and the gift's picture.
export function eventItem(item, t) {
  const user = item?.user ?? {};
  const type = text(item?.type);
  const count = Math.max(0, Number(item?.count) || 0);
  const months = Math.max(0, Number(item?.months) || 0);
  const gift = item?.gift ?? null;
  let action = t(`ev.${type}`, { n: count });
  if (type === "gift" && gift)
    action = `${action} · ${text(gift.name)}${count > 1 ? ` ×${count}` : ""}`;
  if (type === "subscribe" && months > 0)
    action = `${action} · ${t("months", { count: months, n: months })}`;
  return {
    key: `e${text(item?.id)}`,
    type,
    typeLabel: t(`type.${type}`),
    user_id: text(user.user_id),
    unique_id: text(user.unique_id),
    nickname: text(user.nickname).trim() || "—",
    avatar_url: text(user.avatar_url),
    action,
    count,
    months,
    gift: gift
      ? {
          name: text(gift.name),
          diamonds: Number(gift.diamonds) || 0,
          image: giftImage(gift),
          ended: gift.ended !== false,
        }
      : null,
    value: gift ? Number(gift.diamonds) || 0 : count,
    at_ms: Number(item?.at_ms) || 0,
  };
}

export function toView(state) {
  const items = Array.isArray(state.data.feed?.items)
    ? state.data.feed.items
    : [];
  const rowLifeMs = Math.max(0, Number(state.params.row_life) || 0) * 1000;
  const now = Date.now();
  const entries = items
    .map((item) => ({
      ...eventItem(item, state.t),
      localAt: state.localMs(Number(item?.at_ms)),
    }))
    .filter(
      (entry) =>
        rowLifeMs === 0 ||
        entry.localAt === null ||
        entry.localAt + rowLifeMs > now,
    )
    .slice(0, state.count);
  return { entries, rowLifeMs, hasData: entries.length > 0 };
}

export const demoEvery = 1500;

const kTypes = ["gift", "follow", "share", "like", "gift", "subscribe", "join"];
const kGifts = [
  ["5655", "Rose", 1],
  ["5269", "TikTok", 1],
  ["6064", "GG", 10],
  ["5827", "Lion", 299],
];

export function demoItem(ctx, id, types = kTypes) {
  const user = ctx.users[Math.floor(ctx.rng() * ctx.users.length)];
  const type = types[Math.floor(ctx.rng() * types.length)];
  const item = { at_ms: ctx.now(), count: 1, id, type, user };
  if (type === "gift") {
    const [gift_id, name, diamonds] =
      kGifts[Math.floor(ctx.rng() * kGifts.length)];
    item.count = 1 + Math.floor(ctx.rng() * 3);
    item.gift = {
      diamonds: diamonds * item.count,
      ended: true,
      gift_id,
      image_url: "",
      name,
    };
  }
  if (type === "like") item.count = 5 + Math.floor(ctx.rng() * 40);
  if (type === "subscribe") item.months = 1 + Math.floor(ctx.rng() * 12);
  return item;
}

export function demo(ctx) {
  let id = 0;
  const items = [];
  return {
    next() {
      id += 1;
      items.unshift(demoItem(ctx, id));
      items.length = Math.min(items.length, 10);
      return { data: { feed: { items: [...items] } } };
    },
  };
}
