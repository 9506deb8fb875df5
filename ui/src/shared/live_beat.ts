// ui/src/shared/live_beat.ts - one beat for everything on screen that a live's events keep
// changing (the activity lists, the counters, the capture status).
//
// A software-rendered window pays for every frame it paints, so these views do not each repaint
// when their event comes: they fold what arrives and ask `onLiveBeat` to show it. Every view that
// asked before the beat shows its news in the same task, so one frame carries them all; the beat
// comes `kLiveBeatMs` after the first ask and none is pending while nothing arrives.
export const kLiveBeatMs = 200;

const due = new Set<() => void>();
let timer: ReturnType<typeof setTimeout> | null = null;

function beat() {
  timer = null;
  const shows = [...due];
  due.clear();
  for (const show of shows) {
    show();
  }
}

// Calls `show` at the next beat, once however often it is asked for until then.
export function onLiveBeat(show: () => void): void {
  due.add(show);
  timer ??= setTimeout(beat, kLiveBeatMs);
}

// Takes back a `show` asked for and not yet called.
export function offLiveBeat(show: () => void): void {
  due.delete(show);
}
