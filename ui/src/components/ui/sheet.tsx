// ui/src/components/ui/sheet.tsx - a modal panel that slides in from one edge of the window.
//
// It behaves as a dialog (focus kept inside, Escape and the backdrop close it, the focus comes
// back on closing) and carries a close button labelled `closeLabel`.
import type { ComponentChildren } from "preact";
import { useId, useRef } from "preact/hooks";
import { useModal } from "./use_modal";

export interface SheetProps {
  open: boolean;
  title: string;
  closeLabel: string;
  side?: "start" | "end";
  onClose(): void;
  children: ComponentChildren;
  testId?: string;
}

export function Sheet({ open, title, closeLabel, side = "start", onClose, children, testId }: SheetProps) {
  const surface = useRef<HTMLDivElement>(null);
  const titleId = useId();
  useModal(open, surface, onClose);
  if (!open) {
    return null;
  }
  return (
    <div class="qv-layer" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div
        ref={surface}
        class="qv-sheet"
        data-side={side}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        data-testid={testId}
      >
        <div class="qv-sheet-head">
          <h2 id={titleId} class="qv-dialog-title">
            {title}
          </h2>
          <button type="button" class="qv-icon-button" aria-label={closeLabel} onClick={onClose}>
            <span aria-hidden="true">×</span>
          </button>
        </div>
        {children}
      </div>
    </div>
  );
}
