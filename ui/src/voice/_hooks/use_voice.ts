// ui/src/voice/_hooks/use_voice.ts - the reader's data: the runtime's status (`voice_status`, then
// every "voice://status"), the voice settings (`voice_reader_get`, replaced by the answer of every
// save), the output devices, the queue ("voice://queue") and what is spoken ("voice://speaking"),
// with the reader's commands. Each command answers null or its error in the voice texts.
import { useEffect, useMemo } from "preact/hooks";
import { useServices } from "../../app/services_context";
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";
import { createResource, type Resource } from "../../shared/resource";
import { createStore, type Store, useStore } from "../../shared/store";
import {
  attempt,
  type AudioDevice,
  createVoiceIpc,
  type Lang,
  type QueueSnapshot,
  readAudioDevices,
  readPrefs,
  readQueue,
  readSpeaking,
  readStatus,
  type ReaderForm,
  type SpeakingEvent,
  type VoiceIpc,
  type VoicePrefs,
  type VoiceStatus,
  voiceError,
  writePrefs,
} from "./ipc";

export const kStatusEvent = "voice://status";
export const kQueueEvent = "voice://queue";
export const kSpeakingEvent = "voice://speaking";
// The most spoken items the screen keeps, newest first.
export const kRecentSpoken = 20;

export interface Speaking {
  // The item being spoken now; null between items.
  current: SpeakingEvent | null;
  recent: SpeakingEvent[];
}

export type SayResult = "queued" | "refused" | CommandError;

export interface VoiceModel {
  voice: VoiceIpc;
  status: Resource<VoiceStatus>;
  prefs: Resource<VoicePrefs>;
  outputs: Resource<AudioDevice[]>;
  queue: Store<QueueSnapshot | null>;
  speaking: Store<Speaking>;
  start(): Promise<void>;
  stop(): void;
  saveReader(form: ReaderForm): Promise<CommandError | null>;
  say(text: string, lang: Lang | null): Promise<SayResult>;
  pause(): Promise<CommandError | null>;
  resume(): Promise<CommandError | null>;
  skip(): Promise<CommandError | null>;
  clearQueue(): Promise<CommandError | null>;
}

export function foldSpeaking(current: Speaking, event: SpeakingEvent): Speaking {
  if (event.phase === "start") return { ...current, current: event };
  const done = current.current?.seq === event.seq ? null : current.current;
  return { current: done, recent: [event, ...current.recent].slice(0, kRecentSpoken) };
}

export function createVoiceModel(ipc: Ipc, voice: VoiceIpc = createVoiceIpc(ipc)): VoiceModel {
  const status = createResource<VoiceStatus>(ipc, {
    command: () => ipc.invoke("voice_status"),
    event: kStatusEvent,
    read: readStatus,
  });
  const prefs = createResource<VoicePrefs>(ipc, { command: "voice_reader_get", read: readPrefs });
  const outputs = createResource<AudioDevice[]>(ipc, { command: "voice_output_devices", read: readAudioDevices });
  const queue = createStore<QueueSnapshot | null>(null);
  const speaking = createStore<Speaking>({ current: null, recent: [] });
  const unlisten: (() => void)[] = [];
  let stopped = false;
  const listen = async (event: string, callback: (payload: unknown) => void) => {
    const stop = await ipc.listen(event, callback);
    if (stopped) stop();
    else unlisten.push(stop);
  };
  return {
    voice,
    status,
    prefs,
    outputs,
    queue,
    speaking,
    async start() {
      await Promise.all([
        listen(kQueueEvent, (payload) => queue.set(readQueue(payload))),
        listen(kSpeakingEvent, (payload) => {
          const event = readSpeaking(payload);
          if (event !== null) speaking.update((s) => foldSpeaking(s, event));
        }),
      ]);
      await Promise.all([status.start(), prefs.start(), outputs.start()]);
    },
    stop() {
      stopped = true;
      for (const stop of unlisten.splice(0)) stop();
      status.stop();
      prefs.stop();
      outputs.stop();
    },
    async saveReader(form) {
      const current = prefs.state.get().value;
      if (current === null) return null;
      return attempt(async () => prefs.set(await voice.readerSet(writePrefs(current, form))));
    },
    async say(text, lang) {
      try {
        return (await voice.say(text, lang)) ? "queued" : "refused";
      } catch (raw) {
        return voiceError(toCommandError(raw));
      }
    },
    pause: () =>
      attempt(async () => {
        await voice.pause();
        await status.reload();
      }),
    resume: () =>
      attempt(async () => {
        await voice.resume();
        await status.reload();
      }),
    skip: () => attempt(voice.skip),
    clearQueue: () => attempt(voice.clearQueue),
  };
}

export function useVoice() {
  const { ipc } = useServices();
  const model = useMemo(() => createVoiceModel(ipc), [ipc]);
  useEffect(() => {
    void model.start();
    return () => model.stop();
  }, [model]);
  return {
    model,
    status: useStore(model.status.state),
    prefs: useStore(model.prefs.state),
    outputs: useStore(model.outputs.state),
    queue: useStore(model.queue),
    speaking: useStore(model.speaking),
  };
}
