// kinds/timer.js - a countdown the live can extend, or an auction with anti-snipe.
import { timerView } from "../core/fx.js";
import { demoBoard } from "../core/demo.js";
import { placeholders, rows } from "../core/ranking.js";

export const kSoonMs = 10000;

export function toView(state) {
  const p = state.params;
  const auction = p.mode === "auction";
  const source = state.data.clock ?? null;
  const durationMs = Math.max(0, Number(p.duration) || 300) * 1000;
  const timer = source
    ? timerView(source, state.localMs)
    : { state: "idle", running: false, left: () => durationMs };
  const waiting =
    source === null ||
    (timer.state === "idle" && !(Number(source.remaining_ms) > 0));
  const left = waiting ? () => durationMs : timer.left;
  const bids = auction ? rows(state.data.bids?.top, state.count) : [];
  const ended = timer.state === "ended";
  const addedMs = Number(source?.added_ms) || 0;
  return {
    auction,
    phase: timer.state,
    running: timer.running,
    left,
    soon: (ms) => timer.running && ms <= kSoonMs,
    addedText:
      addedMs > 0 ? state.t("extra", { n: Math.round(addedMs / 1000) }) : "",
    heading: auction ? state.t("auction_title") : state.title,
    status: ended
      ? auction && bids.length > 0
        ? state.t("sold")
        : state.t("ended")
      : timer.state === "paused"
        ? state.t("paused")
        : "",
    winner: auction && ended ? (bids[0] ?? null) : null,
    entries: auction ? [...bids, ...placeholders(bids, state.count)] : [],
    minBidText: auction
      ? state.t("min_bid", { n: Number(p.min_bid) || 1 })
      : "",
    noBids: auction && bids.length === 0 ? state.t("no_bids") : "",
    hasData: true,
    instant: timer.state,
  };
}

export const demoEvery = 1000;

export function demo(ctx) {
  const started = ctx.now();
  const length = (Number(ctx.params.duration) || 300) * 1000;
  const bids = ctx.users
    .slice(0, 4)
    .map((user, i) => ({ user, value: 40 - i * 9 }));
  return {
    next() {
      const now = ctx.now();
      const ends = started + length * Math.ceil((now - started + 1) / length);
      if (ctx.rng() < 0.3)
        bids[Math.floor(ctx.rng() * bids.length)].value += Math.round(
          1 + ctx.rng() * 20,
        );
      return {
        data: {
          clock: {
            state: "running",
            started_at_ms: started,
            ends_at_ms: ends,
            remaining_ms: ends - now,
            added_ms: 0,
          },
          bids: demoBoard(bids),
        },
      };
    },
  };
}
