// ui/src/voice/_hooks/use_languages.ts - the language packs' downloads: the progress of each
// language from "voice://download", and downloading, cancelling and deleting a language. The packs'
// states come with the runtime's status ("voice://status" follows every download and delete).
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import type { CommandError, Ipc } from "../../shared/ipc";
import { createStore, type Store, useStore } from "../../shared/store";
import { attempt, type Lang, langOf, number, type Quality, record, text } from "./ipc";
import { createVoiceIpcExt, type VoiceIpcExt } from "./ipc_ext";

export const kDownloadEvent = "voice://download";

export interface DownloadState {
  running: boolean;
  // Bytes of the whole pack received and its size; zero until the first progress.
  received: number;
  total: number;
  file: string;
  phase: string;
  error: CommandError | null;
}

export type Downloads = Partial<Record<Lang, DownloadState>>;

export interface LanguagesModel {
  downloads: Store<Downloads>;
  start(): Promise<void>;
  stop(): void;
  download(lang: Lang, quality: Quality | null): Promise<CommandError | null>;
  cancel(lang: Lang): Promise<CommandError | null>;
  // The bytes freed, or the failure.
  remove(lang: Lang): Promise<number | CommandError>;
}

const kIdle: DownloadState = { running: false, received: 0, total: 0, file: "", phase: "", error: null };

// A progress payload folded into the language's state; one without a known language is dropped.
export function foldProgress(current: Downloads, payload: unknown): Downloads {
  const v = record(payload);
  const lang = langOf(v.lang);
  if (lang === null) return current;
  const previous = current[lang] ?? kIdle;
  return {
    ...current,
    [lang]: {
      ...previous,
      running: true,
      received: number(v.pack_received),
      total: number(v.pack_total),
      file: text(v.file),
      phase: text(v.phase),
    },
  };
}

export function createLanguages(ipc: Ipc, ext: VoiceIpcExt = createVoiceIpcExt(ipc)): LanguagesModel {
  const downloads = createStore<Downloads>({});
  let unlisten: (() => void) | null = null;
  let stopped = false;
  const put = (lang: Lang, change: Partial<DownloadState>) =>
    downloads.update((d) => ({ ...d, [lang]: { ...(d[lang] ?? kIdle), ...change } }));
  return {
    downloads,
    async start() {
      const stop = await ipc.listen(kDownloadEvent, (payload) => downloads.update((d) => foldProgress(d, payload)));
      if (stopped) stop();
      else unlisten = stop;
    },
    stop() {
      stopped = true;
      unlisten?.();
      unlisten = null;
    },
    async download(lang, quality) {
      put(lang, { ...kIdle, running: true });
      const failed = await attempt(() => ext.languageDownload(lang, quality));
      // A cancel is the user's own doing, not a failure to show.
      const error = failed?.code === "VOICE_CANCELLED" ? null : failed;
      put(lang, { running: false, error });
      return error;
    },
    cancel: (lang) => attempt(() => ext.languageCancel(lang)),
    async remove(lang) {
      let freed = 0;
      const error = await attempt(async () => {
        freed = await ext.languageDelete(lang);
      });
      return error ?? freed;
    },
  };
}

export function useLanguages() {
  const { ipc } = useServices();
  const model = useMemo(() => createLanguages(ipc), [ipc]);
  useEffect(() => {
    void model.start();
    return () => model.stop();
  }, [model]);
  return { model, downloads: useStore(model.downloads) };
}
