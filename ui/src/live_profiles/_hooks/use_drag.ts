// ui/src/live_profiles/_hooks/use_drag.ts - reordering a list by dragging: each item gets the
// drag handlers; a drop on another item moves the dragged one to that place. The position being
// dragged over is shown while the drag lasts.
import { useState } from "preact/hooks";

export interface DragItemProps {
  draggable: true;
  "data-drop-target": boolean;
  onDragStart(event: DragEvent): void;
  onDragOver(event: DragEvent): void;
  onDragLeave(): void;
  onDrop(event: DragEvent): void;
  onDragEnd(): void;
}

export function useDrag(move: (from: number, to: number) => void): (index: number) => DragItemProps {
  const [from, setFrom] = useState<number | null>(null);
  const [over, setOver] = useState<number | null>(null);
  const end = () => {
    setFrom(null);
    setOver(null);
  };
  return (index) => ({
    draggable: true,
    "data-drop-target": over === index && from !== index,
    onDragStart(event) {
      setFrom(index);
      event.dataTransfer?.setData("text/plain", String(index));
      if (event.dataTransfer) event.dataTransfer.effectAllowed = "move";
    },
    onDragOver(event) {
      if (from === null) return;
      event.preventDefault();
      setOver(index);
    },
    onDragLeave: () => setOver((current) => (current === index ? null : current)),
    onDrop(event) {
      event.preventDefault();
      if (from !== null && from !== index) move(from, index);
      end();
    },
    onDragEnd: end,
  });
}
