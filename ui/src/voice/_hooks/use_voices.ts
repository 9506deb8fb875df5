// ui/src/voice/_hooks/use_voices.ts - the voices of one language (`voice_voices_list`, read again
// when the language changes) and hearing one of them (`voice_preview`; a newer preview, of a voice
// or a preset, cancels the older one in the agent).
import { useEffect, useMemo, useState } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createResource, type Resource, type ResourceState } from "../../shared/resource";
import { createStore, type Store, useStore } from "../../shared/store";
import { type Lang, voiceError } from "./ipc";
import { createVoiceIpcExt, type RenderStats, type VoiceIpcExt, type VoiceProfile } from "./ipc_ext";

export interface PreviewState {
  busy: boolean;
  stats: RenderStats | null;
  error: CommandError | null;
}

export interface Preview {
  state: Store<PreviewState>;
  // Plays `play`'s preview; a cancel by a newer preview is no error to show.
  run(play: () => Promise<RenderStats>): Promise<void>;
}

export function createPreview(): Preview {
  const state = createStore<PreviewState>({ busy: false, stats: null, error: null });
  let generation = 0;
  return {
    state,
    async run(play) {
      const mine = ++generation;
      state.set({ busy: true, stats: null, error: null });
      try {
        const stats = await play();
        if (mine === generation) state.set({ busy: false, stats, error: null });
      } catch (raw) {
        const error = voiceError(toCommandError(raw));
        if (mine === generation) {
          state.set({ busy: false, stats: null, error: error.code === "VOICE_CANCELLED" ? null : error });
        }
      }
    },
  };
}

export function createVoices(
  ipc: Ipc,
  lang: Lang,
  ext: VoiceIpcExt = createVoiceIpcExt(ipc),
): Resource<VoiceProfile[]> {
  return createResource<VoiceProfile[]>(ipc, { command: () => ext.voicesList(lang) });
}

export function useVoices(lang: Lang): {
  voices: ResourceState<VoiceProfile[]>;
  preview: PreviewState;
  play(voiceId: string | null, text: string | null): void;
} {
  const { ipc } = useServices();
  const ext = useMemo(() => createVoiceIpcExt(ipc), [ipc]);
  const voices = useMemo(() => createVoices(ipc, lang, ext), [ipc, lang, ext]);
  const [preview] = useState(createPreview);
  useEffect(() => {
    void voices.start();
    return () => voices.stop();
  }, [voices]);
  return {
    voices: useStore(voices.state),
    preview: useStore(preview.state),
    play: (voiceId, text) => void preview.run(() => ext.preview(lang, voiceId, text)),
  };
}
