// ui/src/components/ui/use_scroll_lock.ts - keeps the page behind an open dialog or sheet from
// scrolling.
//
// Locks nest: the count sits on the body itself ("data-scroll-locks"), so two open layers keep
// the page still until both have closed, and the last one gives back the body's own overflow.
import { useEffect } from "preact/hooks";

export function lockScroll(body: HTMLElement): () => void {
  const count = Number(body.dataset.scrollLocks ?? "0");
  if (count === 0) {
    body.dataset.scrollOverflow = body.style.overflow;
    body.style.overflow = "hidden";
  }
  body.dataset.scrollLocks = String(count + 1);
  let released = false;
  return () => {
    if (released) {
      return;
    }
    released = true;
    const left = Number(body.dataset.scrollLocks ?? "1") - 1;
    if (left > 0) {
      body.dataset.scrollLocks = String(left);
      return;
    }
    body.style.overflow = body.dataset.scrollOverflow ?? "";
    delete body.dataset.scrollLocks;
    delete body.dataset.scrollOverflow;
  };
}

export function useScrollLock(active: boolean): void {
  useEffect(() => (active ? lockScroll(document.body) : undefined), [active]);
}
