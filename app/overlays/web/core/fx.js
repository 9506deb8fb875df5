// core/fx.js - gift pictures, clocks and ratios.
const kCloudApi = "https://api.quorvane.com";

// The cloud's picture of a gift id of 1 to 20 digits, else an https picture of the event.
export function giftImage(gift) {
  const id =
    gift?.gift_id === undefined || gift?.gift_id === null
      ? ""
      : String(gift.gift_id);
  if (/^[0-9]{1,20}$/.test(id)) return `${kCloudApi}/v1/media/gifts/${id}.png`;
  const url = gift?.image_url;
  if (typeof url === "string" && /^https:\/\//i.test(url)) return url;
  return "";
}

// "m:ss", or "h:mm:ss" from one hour on.
export function clock(ms) {
  const total = Math.max(0, Math.ceil((Number(ms) || 0) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = String(total % 60).padStart(2, "0");
  return h > 0 ? `${h}:${String(m).padStart(2, "0")}:${s}` : `${m}:${s}`;
}

// A timer source on the page clock: its state and the time left now.
export function timerView(timer, localMs) {
  const state = typeof timer?.state === "string" ? timer.state : "idle";
  const ends = state === "running" ? localMs(timer.ends_at_ms) : null;
  const remaining = Math.max(0, Number(timer?.remaining_ms) || 0);
  return {
    state,
    running: state === "running" && ends !== null,
    left: () =>
      state === "running" && ends !== null
        ? Math.max(0, ends - Date.now())
        : remaining,
  };
}

// Calls draw() about four times a second while active.
export function ticker(draw) {
  let id = null;
  return {
    set(active) {
      if (active && id === null) id = setInterval(draw, 250);
      if (!active && id !== null) {
        clearInterval(id);
        id = null;
      }
      draw();
    },
    stop() {
      if (id !== null) clearInterval(id);
      id = null;
    },
  };
}

export function ratio(value, goal) {
  const v = Number(value);
  const g = Number(goal);
  if (!Number.isFinite(v) || !Number.isFinite(g) || g <= 0) return 0;
  return Math.min(1, Math.max(0, v / g));
}
