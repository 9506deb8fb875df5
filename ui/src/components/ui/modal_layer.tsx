// ui/src/components/ui/modal_layer.tsx - the layer a dialog and a sheet share: the dimmed
// backdrop, whose click closes, over a modal surface named by the element `labelledBy` points
// at. While open it keeps the focus and Escape as use_modal does; closed it renders nothing.
import type { ComponentChildren } from "preact";
import { useRef } from "preact/hooks";
import { useModal } from "./use_modal";

export interface ModalLayerProps {
  open: boolean;
  onClose(): void;
  // The surface's class, and for a sheet the edge it comes from.
  surfaceClass: string;
  side?: "start" | "end";
  labelledBy: string;
  children: ComponentChildren;
  testId?: string;
}

export function ModalLayer({ open, onClose, surfaceClass, side, labelledBy, children, testId }: ModalLayerProps) {
  const surface = useRef<HTMLDivElement>(null);
  useModal(open, surface, onClose);
  if (!open) {
    return null;
  }
  return (
    <div class="qv-layer" onClick={(event) => event.target === event.currentTarget && onClose()}>
      <div
        ref={surface}
        class={surfaceClass}
        data-side={side}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        tabIndex={-1}
        data-testid={testId}
      >
        {children}
      </div>
    </div>
  );
}
