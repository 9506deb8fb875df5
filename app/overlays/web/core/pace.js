// core/pace.js - the common pace at which states reach a design, and the one animation-frame loop
// that runs every animation of the page.
export const PACE = Object.freeze({ gap: 1000, orderGap: 1400 });

export const easeInOut = (x) =>
  x < 0.5 ? 2 * x * x : 1 - (-2 * x + 2) ** 2 / 2;
export const easeOut = (x) => 1 - (1 - x) ** 3;

const jobs = new Set();
let frame = 0;
let last = null;

function tick(now) {
  const dt =
    last === null ? 1 / 60 : Math.min(0.05, Math.max(0, (now - last) / 1000));
  last = now;
  for (const job of [...jobs]) {
    let keep = false;
    try {
      keep = job(dt, now) === true;
    } catch (error) {
      console.error("[overlay]", error);
    }
    if (!keep) jobs.delete(job);
  }
  if (jobs.size > 0) frame = requestAnimationFrame(tick);
  else {
    frame = 0;
    last = null;
  }
}

// Runs job(dt seconds, now) on every frame while it returns true.
export function loop(job) {
  jobs.add(job);
  if (frame === 0) frame = requestAnimationFrame(tick);
  return () => jobs.delete(job);
}

// A critically damped follower of a target that never overshoots it.
export function spring(start, ms = 1100) {
  const omega = 6000 / Math.max(120, ms);
  const s = { value: start, target: start, speed: 0, onChange: null };
  let running = false;
  const step = (dt) => {
    const d = s.value - s.target;
    const accel = -2 * omega * s.speed - omega * omega * d;
    s.speed += accel * dt;
    let next = s.value + s.speed * dt;
    if ((d > 0 && next < s.target) || (d < 0 && next > s.target)) {
      next = s.target;
      s.speed = 0;
    }
    s.value = next;
    const settled =
      Math.abs(s.value - s.target) < 0.001 && Math.abs(s.speed) < 0.001;
    if (settled) {
      s.value = s.target;
      s.speed = 0;
    }
    s.onChange?.(s.value);
    running = !settled;
    return running;
  };
  s.to = (target) => {
    s.target = target;
    if (!running && target !== s.value) {
      running = true;
      loop(step);
    }
  };
  s.jump = (value) => {
    s.value = s.target = value;
    s.speed = 0;
    s.onChange?.(value);
  };
  return s;
}

// Runs onFrame(progress 0..1 eased) over `ms`, then onDone.
export function animate(ms, onFrame, { ease = easeInOut, onDone } = {}) {
  let elapsed = 0;
  let stopped = false;
  loop((dt) => {
    if (stopped) return false;
    elapsed += dt * 1000;
    const p = Math.min(1, elapsed / Math.max(1, ms));
    onFrame(ease(p));
    if (p >= 1) onDone?.();
    return p < 1;
  });
  return () => {
    stopped = true;
  };
}

function configKey(state) {
  return [
    state.meta?.id ?? "",
    state.kind,
    state.count,
    state.title,
    state.lang,
    state.live,
    JSON.stringify(state.accentRgb ?? null),
    state.empty === true,
    JSON.stringify(state.instant ?? null),
    JSON.stringify(state.params ?? {}),
  ].join("|");
}

const orderKey = (state) =>
  Array.isArray(state.entries)
    ? state.entries.map((e) => e.key).join("\n")
    : "";

// Calls apply(state) at the pace: a new configuration at once; otherwise `gap` ms after the last
// application and `orderGap` ms after the last change of order. The latest waiting state wins.
export function pacer(apply, clock = {}) {
  const now = clock.now ?? (() => performance.now());
  const schedule = clock.setTimeout ?? ((fn, ms) => setTimeout(fn, ms));
  const cancel = clock.clearTimeout ?? ((id) => clearTimeout(id));
  let lastKey = null;
  let lastOrder = null;
  let appliedAt = 0;
  let orderAt = 0;
  let timer = null;
  const run = (state) => {
    timer = null;
    const order = orderKey(state);
    const at = now();
    if (order !== lastOrder) orderAt = at;
    appliedAt = at;
    lastKey = configKey(state);
    lastOrder = order;
    apply(state);
  };
  return {
    push(state, pace = PACE) {
      if (timer !== null) cancel(timer);
      timer = null;
      const key = configKey(state);
      if (lastKey === null || key !== lastKey) return run(state);
      const gap = pace.gap ?? PACE.gap;
      const orderGap = pace.orderGap ?? PACE.orderGap;
      let due = appliedAt + gap;
      if (orderKey(state) !== lastOrder)
        due = Math.max(due, orderAt + orderGap);
      const wait = due - now();
      if (wait <= 0) return run(state);
      timer = schedule(() => run(state), wait);
    },
    reset() {
      if (timer !== null) cancel(timer);
      timer = null;
      lastKey = null;
      lastOrder = null;
    },
  };
}
