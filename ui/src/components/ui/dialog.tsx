// ui/src/components/ui/dialog.tsx - a modal dialog: a titled surface over a dimmed page.
//
// While open the focus stays inside, Escape and a click on the backdrop close it, and closing
// gives the focus back. The element marked "data-autofocus" gets the focus first, else the first
// one that can take it.
import type { ComponentChildren } from "preact";
import { useId, useRef } from "preact/hooks";
import { useModal } from "./use_modal";

export interface DialogProps {
  open: boolean;
  title: string;
  onClose(): void;
  children: ComponentChildren;
  testId?: string;
}

export function Dialog({ open, title, onClose, children, testId }: DialogProps) {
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
        class="qv-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        data-testid={testId}
      >
        <h2 id={titleId} class="qv-dialog-title">
          {title}
        </h2>
        {children}
      </div>
    </div>
  );
}
