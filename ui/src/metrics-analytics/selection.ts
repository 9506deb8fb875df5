// ui/src/metrics-analytics/selection.ts - the lives (or games) picked for a comparison.
//
// Picks keep the order they were made in, which is the order the comparison asks for; a pick
// made again is taken back. At most `kMaxCompared` are held: a further pick is refused until one
// is taken back. A comparison needs at least `kMinCompared`.
import { createStore, type Store } from "../shared/store";

export const kMinCompared = 2;
export const kMaxCompared = 5;

export interface Selection {
  picked: Store<string[]>;
  // False when the pick was refused because the selection is full.
  toggle(id: string): boolean;
  clear(): void;
}

export function createSelection(): Selection {
  const picked = createStore<string[]>([]);
  return {
    picked,
    toggle(id) {
      const current = picked.get();
      if (current.includes(id)) {
        picked.set(current.filter((kept) => kept !== id));
        return true;
      }
      if (current.length >= kMaxCompared) return false;
      picked.set([...current, id]);
      return true;
    },
    clear: () => picked.set([]),
  };
}

export function canCompare(ids: readonly string[]): boolean {
  return ids.length >= kMinCompared && ids.length <= kMaxCompared;
}
