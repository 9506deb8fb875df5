// core/demo.js - sample data for previews and gallery pictures: made-up viewers and a feed of
// snapshots shaped like the local API's.
import { translator } from "./i18n.js";

const kNames = [
  "Luna Vega",
  "Kai",
  "Mar Ortiz",
  "Noah Lee",
  "Sofía",
  "Hiro Tanaka",
  "Ana Lima",
  "Leo Park",
  "Zoe",
  "Iván Petrov",
  "Mila Rossi",
  "Tomás",
  "Yuki",
  "Emma Roux",
  "Omar",
  "Lía Font",
];

// A small seeded random source, so demo pictures repeat.
export function seeded(seed = 7) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function demoUsers(n = kNames.length) {
  return kNames.slice(0, n).map((nickname, i) => ({
    user_id: String(7000 + i),
    unique_id: nickname.toLowerCase().replace(/[^a-z]/g, "") || `user${i}`,
    nickname,
    avatar_url: "",
  }));
}

// A board view {people, top, total} from user totals, largest first.
export function demoBoard(totals) {
  const top = [...totals]
    .sort((a, b) => b.value - a.value)
    .map((entry, i) => ({ ...entry.user, rank: i + 1, value: entry.value }));
  return {
    people: top.length,
    top,
    total: top.reduce((sum, e) => sum + e.value, 0),
  };
}

// Starts the kind's demo: a snapshot at once and then every `demoEvery` ms.
export function demoFeed(kindModule, fields, { kind, lang }, deliver) {
  const rng = seeded(11);
  const ctx = {
    params: fields.params,
    count: fields.count,
    lang,
    t: translator(kind.texts, lang),
    rng,
    users: demoUsers(),
    now: () => Date.now(),
  };
  const feed =
    typeof kindModule.demo === "function"
      ? kindModule.demo(ctx)
      : { next: () => ({ data: {} }) };
  const startedAt = Date.now();
  const emit = () => {
    const step = feed.next() ?? {};
    const now = Date.now();
    deliver({
      type: "snapshot",
      v: 2,
      overlay_api: 2,
      id: 0,
      ...fields,
      live: { active: true },
      now_ms: now,
      round: step.round ?? { n: 1, started_at_ms: startedAt },
      data: step.data ?? {},
      demo: true,
    });
  };
  emit();
  setInterval(
    emit,
    Number(kindModule.demoEvery) > 0 ? kindModule.demoEvery : 1500,
  );
}
