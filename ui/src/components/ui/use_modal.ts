// ui/src/components/ui/use_modal.ts - what a dialog and a sheet share while open: the focus moves
// in and stays in, Escape closes, the page behind does not scroll, and on closing the focus goes
// back to where it was. Keys are handled on the layer itself, so of two open layers only the one
// holding the focus closes.
import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { focusableWithin, trapTab } from "./focus";
import { useScrollLock } from "./use_scroll_lock";

export function useModal(open: boolean, surface: RefObject<HTMLElement | null>, onClose: () => void): void {
  const close = useRef(onClose);
  close.current = onClose;
  useScrollLock(open);
  useEffect(() => {
    const root = surface.current;
    if (!open || root === null) {
      return;
    }
    const before = root.ownerDocument.activeElement;
    const initial = root.querySelector<HTMLElement>("[data-autofocus]") ?? focusableWithin(root)[0] ?? root;
    initial.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        close.current();
        return;
      }
      trapTab(event, root);
    };
    root.addEventListener("keydown", onKey);
    return () => {
      root.removeEventListener("keydown", onKey);
      if (before instanceof HTMLElement && before.isConnected) {
        before.focus();
      }
    };
  }, [open]);
}
