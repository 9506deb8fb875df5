// ui/src/shared/use_now.ts - the wall clock for countdowns, ticking once a second while `active`.
import { useEffect, useState } from "preact/hooks";

export function useNow(active: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) {
      return;
    }
    setNow(Date.now());
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return now;
}
