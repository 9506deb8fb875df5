// ui/src/components/ui/use_dismiss.ts - closes a popup (a menu, a select's list) when the pointer
// goes down anywhere outside its root.
import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";

export function useOutsideDismiss(open: boolean, root: RefObject<HTMLElement | null>, onDismiss: () => void): void {
  const dismiss = useRef(onDismiss);
  dismiss.current = onDismiss;
  useEffect(() => {
    if (!open) {
      return;
    }
    const onPointer = (event: Event) => {
      if (root.current !== null && event.target instanceof Node && !root.current.contains(event.target)) {
        dismiss.current();
      }
    };
    document.addEventListener("pointerdown", onPointer);
    return () => document.removeEventListener("pointerdown", onPointer);
  }, [open]);
}
