// ui/src/components/ui/dialog.tsx - a modal dialog: a titled surface over a dimmed page.
//
// While open the focus stays inside, Escape and a click on the backdrop close it, and closing
// gives the focus back. The element marked "data-autofocus" gets the focus first, else the first
// one that can take it.
import type { ComponentChildren } from "preact";
import { useId } from "preact/hooks";
import { ModalLayer } from "./modal_layer";

export interface DialogProps {
  open: boolean;
  title: string;
  onClose(): void;
  children: ComponentChildren;
  testId?: string;
}

export function Dialog({ open, title, onClose, children, testId }: DialogProps) {
  const titleId = useId();
  return (
    <ModalLayer open={open} onClose={onClose} surfaceClass="qv-dialog" labelledBy={titleId} testId={testId}>
      <h2 id={titleId} class="qv-dialog-title">
        {title}
      </h2>
      {children}
    </ModalLayer>
  );
}
