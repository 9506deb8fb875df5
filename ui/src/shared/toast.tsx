// ui/src/shared/toast.tsx - short notices at the corner of the window.
//
// A toast is a translation key with its variables and a kind; it goes away by itself after
// `kToastMs` or when dismissed. At most `kMaxToasts` are shown: a new one pushes out the oldest.
import type { CommandError } from "./ipc";
import type { Vars } from "./i18n";
import { createStore, type Store, useStore } from "./store";
import { useT } from "./i18n_context";

export type ToastKind = "info" | "success" | "error";

export interface Toast {
  id: number;
  kind: ToastKind;
  key: string;
  vars?: Vars;
}

export const kToastMs = 5000;
export const kMaxToasts = 4;

export interface Toasts {
  list: Store<Toast[]>;
  push(kind: ToastKind, key: string, vars?: Vars): number;
  error(error: CommandError): number;
  dismiss(id: number): void;
}

export function createToasts(schedule: (run: () => void, ms: number) => void = setTimeout): Toasts {
  const list = createStore<Toast[]>([]);
  let nextId = 1;
  const dismiss = (id: number) => list.update((toasts) => toasts.filter((toast) => toast.id !== id));
  const push = (kind: ToastKind, key: string, vars?: Vars) => {
    const id = nextId++;
    const toast: Toast = vars === undefined ? { id, kind, key } : { id, kind, key, vars };
    list.update((toasts) => [...toasts, toast].slice(-kMaxToasts));
    schedule(() => dismiss(id), kToastMs);
    return id;
  };
  return { list, push, error: (error) => push("error", error.i18n_key), dismiss };
}

export function ToastList({ toasts }: { toasts: Toasts }) {
  const t = useT();
  const list = useStore(toasts.list);
  return (
    <div class="qv-toasts" role="status" aria-live="polite">
      {list.map((toast) => (
        <div key={toast.id} class={`qv-toast qv-toast-${toast.kind}`} data-kind={toast.kind}>
          <span>{t(toast.key, toast.vars)}</span>
          <button
            type="button"
            class="qv-toast-close"
            aria-label={t("agent:shell.toast.dismiss")}
            onClick={() => toasts.dismiss(toast.id)}
          >
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
