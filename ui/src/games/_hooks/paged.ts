// ui/src/games/_hooks/paged.ts - a list the back end hands out page by page with opaque cursors.
//
// `load(filter)` reads the first page for a filter and replaces the list; `more()` appends the page
// after the last one while there is a next cursor. A read that was overtaken by a newer `load` is
// dropped; a failed read keeps what is shown and records the error.
import { type CommandError, toCommandError } from "../../shared/ipc";
import { createStore, type Store } from "../../shared/store";

export interface Page<T> {
  items: T[];
  next_cursor: string | null;
}

export interface PagedState<T, P extends Page<T>, F> {
  filter: F;
  items: T[];
  // The latest page as answered, for what it says beside its items.
  last: P | null;
  loading: boolean;
  error: CommandError | null;
}

export interface Paged<T, P extends Page<T>, F> {
  state: Store<PagedState<T, P, F>>;
  load(filter: F): Promise<void>;
  more(): Promise<void>;
}

export function createPaged<T, P extends Page<T>, F>(
  fetch: (filter: F, cursor: string | null) => Promise<P>,
  initial: F,
): Paged<T, P, F> {
  const state = createStore<PagedState<T, P, F>>({
    filter: initial,
    items: [],
    last: null,
    loading: false,
    error: null,
  });
  let generation = 0;

  const read = async (filter: F, cursor: string | null, append: boolean) => {
    const mine = ++generation;
    state.update((s) => ({ ...s, filter, loading: true, ...(append ? {} : { items: [], last: null }) }));
    try {
      const page = await fetch(filter, cursor);
      if (mine !== generation) return;
      state.update((s) => ({
        ...s,
        items: append ? [...s.items, ...page.items] : page.items,
        last: page,
        loading: false,
        error: null,
      }));
    } catch (raw) {
      if (mine === generation) state.update((s) => ({ ...s, loading: false, error: toCommandError(raw) }));
    }
  };

  return {
    state,
    load: (filter) => read(filter, null, false),
    async more() {
      const s = state.get();
      const cursor = s.last?.next_cursor ?? null;
      if (cursor === null || s.loading) return;
      await read(s.filter, cursor, true);
    },
  };
}
