// ui/src/rules/_hooks/use_gifts.ts - the gift catalogue of every region, for gift triggers.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { createStore, type Store, useStore } from "../../shared/store";
import { type EditorError, type RulesIpc, rulesIpc } from "./ipc";

export interface Gift {
  id: string;
  name: string;
  diamonds: number | null;
}

export interface GiftsState {
  gifts: Gift[];
  error: EditorError | null;
}

// The catalogue's entries with an id; the id is text even though gift ids are numeric.
export function readGifts(items: unknown[]): Gift[] {
  const out: Gift[] = [];
  for (const item of items) {
    if (typeof item !== "object" || item === null) continue;
    const g = item as Record<string, unknown>;
    const id = typeof g.gift_id === "string" || typeof g.gift_id === "number" ? String(g.gift_id) : "";
    if (id === "") continue;
    out.push({
      id,
      name: typeof g.name === "string" ? g.name : id,
      diamonds: typeof g.diamonds === "number" ? g.diamonds : null,
    });
  }
  return out;
}

export function createGifts(rules: RulesIpc): { state: Store<GiftsState>; load(): Promise<void> } {
  const state = createStore<GiftsState>({ gifts: [], error: null });
  return {
    state,
    async load() {
      try {
        const view = await rules.gifts();
        state.set({ gifts: readGifts(view.items), error: null });
      } catch (error) {
        state.set({ gifts: [], error: error as EditorError });
      }
    },
  };
}

export function useGifts(): GiftsState {
  const { ipc } = useServices();
  const model = useMemo(() => createGifts(rulesIpc(ipc)), [ipc]);
  useEffect(() => {
    void model.load();
  }, [model]);
  return useStore(model.state);
}
