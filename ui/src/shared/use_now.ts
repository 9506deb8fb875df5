// ui/src/shared/use_now.ts - the wall clock for countdowns, re-rendering once a second while
// `active`. The clock is read at each render: a countdown that starts (or a new deadline that
// arrives) between two ticks must not count from the instant of an older tick.
import { useEffect, useState } from "preact/hooks";

export function useNow(active: boolean): number {
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!active) {
      return;
    }
    const timer = setInterval(() => setTick((tick) => tick + 1), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return Date.now();
}
