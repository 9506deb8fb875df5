// kinds/chat_poll.js - a poll the chat votes in by typing an option's number or text.
import { timerView } from "../core/fx.js";

// Whole percentages summing to 100 (largest remainder, ties to the lower index); all 0 without votes.
export function percentages(votes) {
  const counts = votes.map((v) => Math.max(0, Number(v) || 0));
  const total = counts.reduce((a, b) => a + b, 0);
  if (total === 0) return counts.map(() => 0);
  const exact = counts.map((c) => (c * 100) / total);
  const out = exact.map(Math.floor);
  let left = 100 - out.reduce((a, b) => a + b, 0);
  const order = exact
    .map((x, i) => [x - Math.floor(x), i])
    .sort((a, b) => b[0] - a[0] || a[1] - b[1]);
  for (const [, i] of order) {
    if (left <= 0) break;
    out[i] += 1;
    left -= 1;
  }
  return out;
}

export function toView(state) {
  const p = state.params;
  const labels = (Array.isArray(p.options) ? p.options : [])
    .slice(0, 6)
    .map((o) => String(o ?? ""));
  const tally = state.data.votes ?? {};
  const votes = labels.map((_, i) =>
    Math.max(0, Number(tally.votes?.[i]) || 0),
  );
  const pcts = percentages(votes);
  const total = votes.reduce((a, b) => a + b, 0);
  const timed = p.timed !== false;
  const source = state.data.poll ?? {};
  let pollState = typeof source.state === "string" ? source.state : "idle";
  if (!timed && pollState === "paused") pollState = "running";
  const top = Math.max(0, ...votes);
  const leaders =
    top > 0 ? votes.flatMap((v, i) => (v === top ? [i] : [])) : [];
  const ended = pollState === "ended";
  const options = labels.map((label, i) => ({
    key: `o${i}`,
    n: i + 1,
    label,
    votes: votes[i],
    pct: pcts[i],
    leader: leaders.includes(i),
    winner: ended && leaders.length === 1 && leaders[0] === i,
  }));
  return {
    options,
    total,
    voters: Number(tally.voters) || 0,
    pollState,
    timed,
    timer: timed ? timerView(source, state.localMs) : null,
    question: String(p.question ?? ""),
    showPercent: p.show_percent !== false,
    tie: ended && leaders.length > 1,
    hasData: total > 0 || pollState !== "idle",
    instant: pollState,
  };
}

export const demoEvery = 1500;

export function demo(ctx) {
  const n = Math.max(
    2,
    Math.min(
      6,
      Array.isArray(ctx.params.options) ? ctx.params.options.length : 3,
    ),
  );
  const votes = Array.from({ length: n }, () => Math.floor(ctx.rng() * 6));
  const started = ctx.now();
  const length = (Number(ctx.params.duration) || 60) * 1000;
  return {
    next() {
      votes[Math.floor(ctx.rng() * n)] += 1 + Math.floor(ctx.rng() * 3);
      const now = ctx.now();
      const ends = started + length * Math.ceil((now - started + 1) / length);
      const total = votes.reduce((a, b) => a + b, 0);
      return {
        data: {
          poll: {
            state: "running",
            open: true,
            started_at_ms: started,
            ends_at_ms: ends,
            remaining_ms: ends - now,
            added_ms: 0,
          },
          votes: { total, voters: total, votes: [...votes] },
        },
      };
    },
  };
}
