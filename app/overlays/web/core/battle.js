// core/battle.js - the two teams of a battle: names, colours, scores, share and the outcome.
import { timerView } from "./fx.js";
import { rows } from "./ranking.js";
import { parseHex } from "./state.js";

const kDefaults = { a: [255, 59, 92], b: [47, 128, 255] };

function team(state, side) {
  const p = state.params;
  const rgb = parseHex(p[`${side}_color`]) ?? kDefaults[side];
  const words = Array.isArray(p[`${side}_words`])
    ? p[`${side}_words`].map(String)
    : [];
  return {
    side,
    name: String(p[`${side}_name`] ?? side.toUpperCase()),
    color: `rgb(${rgb.join(",")})`,
    rgb,
    score: Math.max(0, Number(state.data[side]?.value) || 0),
    top: rows(state.data[`top_${side}`]?.top, 3),
    words,
  };
}

export function battleView(state) {
  const a = team(state, "a");
  const b = team(state, "b");
  const timed = state.params.timed !== false;
  const fight = state.data.fight ?? {};
  let phase = typeof fight.state === "string" ? fight.state : "idle";
  if (!timed && phase === "paused") phase = "running";
  const goal = Math.max(0, Number(state.params.goal) || 0);
  const total = a.score + b.score;
  const goalHit = goal > 0 && (a.score >= goal || b.score >= goal);
  const over = phase === "ended" || goalHit;
  const leader = a.score === b.score ? null : a.score > b.score ? a : b;
  const winner = over ? leader : null;
  const chat = state.params.mode === "chat";
  return {
    a,
    b,
    total,
    share: total > 0 ? a.score / total : 0.5,
    phase,
    timed,
    timer: timed ? timerView(fight, state.localMs) : null,
    goal,
    goalText: goal > 0 ? state.t("goal", { goal }) : "",
    over,
    winner,
    resultText: over
      ? winner
        ? state.t("wins", { team: winner.name })
        : state.t("tie")
      : "",
    hint: chat
      ? `${a.name}: ${state.t("type", { words: a.words[0] ?? "" })} · ${b.name}: ${state.t("type", { words: b.words[0] ?? "" })}`
      : "",
  };
}
