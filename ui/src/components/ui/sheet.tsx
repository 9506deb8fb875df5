// ui/src/components/ui/sheet.tsx - a modal panel that slides in from one edge of the window.
//
// It behaves as a dialog (focus kept inside, Escape and the backdrop close it, the focus comes
// back on closing) and carries a close button labelled `closeLabel`.
import type { ComponentChildren } from "preact";
import { useId } from "preact/hooks";
import { ModalLayer } from "./modal_layer";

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
  const titleId = useId();
  return (
    <ModalLayer open={open} onClose={onClose} surfaceClass="qv-sheet" side={side} labelledBy={titleId} testId={testId}>
      <div class="qv-sheet-head">
        <h2 id={titleId} class="qv-dialog-title">
          {title}
        </h2>
        <button type="button" class="qv-icon-button" aria-label={closeLabel} onClick={onClose}>
          <span aria-hidden="true">×</span>
        </button>
      </div>
      {children}
    </ModalLayer>
  );
}
