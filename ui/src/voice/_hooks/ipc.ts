// ui/src/voice/_hooks/ipc.ts - the voice commands of the reader and its status, with readers that
// turn each answer and event payload into the area's records. A reader never throws: a missing or
// ill-typed member reads as its empty value. The voice settings travel as the agent's whole JSON
// record; the screen changes only the members it shows and sends the rest back untouched.
import { type CommandError, type Ipc, toCommandError } from "../../shared/ipc";

export const kLangs = ["es", "en", "pt", "fr", "de", "it", "nl"] as const;
export type Lang = (typeof kLangs)[number];
export const kQualities = ["small", "fast", "high"] as const;
export type Quality = (typeof kQualities)[number];

// The longest text the reader and the previews take, in characters.
export const kMaxSayChars = 300;

export type Json = Record<string, unknown>;

export const record = (value: unknown): Json =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Json) : {};
export const text = (value: unknown): string => (typeof value === "string" ? value : "");
export const textOrNull = (value: unknown): string | null => (typeof value === "string" ? value : null);
export const number = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);
export const numberOrNull = (value: unknown): number | null =>
  typeof value === "number" && Number.isFinite(value) ? value : null;
export const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
export const langOf = (value: unknown): Lang | null => kLangs.find((lang) => lang === value) ?? null;
export const qualityOf = (value: unknown): Quality => kQualities.find((q) => q === value) ?? "fast";

// A voice failure carries its VOICE_* code under "errors:", which the catalogue does not hold:
// its text is the voice area's own.
export function voiceError(error: CommandError): CommandError {
  return error.code.startsWith("VOICE_") ? { ...error, i18n_key: `agent:voice.errors.${error.code}` } : error;
}

// Runs a command for its effect: null, or its failure with the voice text.
export async function attempt(run: () => Promise<unknown>): Promise<CommandError | null> {
  try {
    await run();
    return null;
  } catch (raw) {
    return voiceError(toCommandError(raw));
  }
}

// The length the agent counts: characters (code points), after trimming.
export function sayLength(value: string): number {
  return [...value.trim()].length;
}

export interface ReaderStatus {
  enabled: boolean;
  paused: boolean;
  pending: number;
  in_flight: number;
  speaking_seq: number | null;
}

export interface QualityStatus {
  quality: Quality;
  state: string;
  download_bytes: number;
  remaining_bytes: number;
}

export interface LanguageStatus {
  lang: Lang;
  name: string;
  enabled: boolean;
  quality: Quality;
  state: string;
  download_bytes: number;
  remaining_bytes: number;
  bytes_on_disk: number;
  qualities: QualityStatus[];
}

// What the failure beneath a voice error tells the user: a code and its catalogue key.
export interface ErrorCause {
  code: string;
  i18n_key: string;
}

// A failed refresh: its kind ("download", "invalid_input", ...) and, for a failed fetch, its cause.
// The agent's detail text is for its log and is not read.
export interface CatalogFailure {
  kind: string;
  cause: ErrorCause | null;
}

export interface CatalogState {
  catalog_version: string;
  origin: string;
  languages: number;
  refreshed_at_ms: number | null;
  last_error: CatalogFailure | null;
}

export interface EngineInfo {
  name: string;
  device: string;
  lang: Lang | null;
}

export interface VoiceStatus {
  quality: Quality;
  device: string;
  threads: number;
  cpu: string;
  engines: EngineInfo[];
  reader: ReaderStatus;
  models: LanguageStatus[];
  catalog: CatalogState;
  version: string;
}

// A compute device choice as a word: "auto", "cpu", "metal", "cuda 0", "vulkan 1".
export function deviceText(value: unknown): string {
  if (typeof value === "string") return value;
  const v = record(value);
  const [kind] = Object.keys(v);
  return kind === undefined ? "" : `${kind} ${number(v[kind])}`;
}

export function readQualityStatus(value: unknown): QualityStatus {
  const v = record(value);
  return {
    quality: qualityOf(v.quality),
    state: text(v.state),
    download_bytes: number(v.download_bytes),
    remaining_bytes: number(v.remaining_bytes),
  };
}

export function readLanguage(value: unknown): LanguageStatus | null {
  const v = record(value);
  const lang = langOf(v.lang);
  if (lang === null) return null;
  return {
    lang,
    name: text(v.name) || lang,
    enabled: v.enabled === true,
    quality: qualityOf(v.quality),
    state: text(v.state) || "unavailable",
    download_bytes: number(v.download_bytes),
    remaining_bytes: number(v.remaining_bytes),
    bytes_on_disk: number(v.bytes_on_disk),
    qualities: list(v.qualities).map(readQualityStatus),
  };
}

function readCause(value: unknown): ErrorCause | null {
  const v = record(value);
  const code = text(v.code);
  const key = text(v.i18n_key);
  return code === "" || key === "" ? null : { code, i18n_key: key };
}

// The catalogue key of a failed refresh's text: its cause's, else its kind's voice text.
export function catalogFailureKey(failure: CatalogFailure): string {
  if (failure.cause !== null) return failure.cause.i18n_key;
  return failure.kind === "" ? "errors:COMMON_INTERNAL" : `agent:voice.errors.VOICE_${failure.kind.toUpperCase()}`;
}

export function readCatalog(value: unknown): CatalogState {
  const v = record(value);
  const error = v.last_error === null || v.last_error === undefined ? null : record(v.last_error);
  return {
    catalog_version: text(v.catalog_version),
    origin: text(v.origin),
    languages: number(v.languages),
    refreshed_at_ms: numberOrNull(v.refreshed_at_ms),
    last_error: error === null ? null : { kind: text(error.kind), cause: readCause(error.cause) },
  };
}

export function readReaderStatus(value: unknown): ReaderStatus {
  const v = record(value);
  return {
    enabled: v.enabled === true,
    paused: v.paused === true,
    pending: number(v.pending),
    in_flight: number(v.in_flight),
    speaking_seq: numberOrNull(v.speaking_seq),
  };
}

// The status report of `voice_status` and "voice://status" (whose keys arrive sorted).
export function readStatus(value: unknown): VoiceStatus {
  const v = record(value);
  const plan = record(v.plan);
  const cpu = record(record(v.hw).cpu);
  return {
    quality: qualityOf(v.quality),
    device: deviceText(plan.device),
    threads: number(plan.threads),
    cpu: text(cpu.brand),
    engines: list(v.engines)
      .map(record)
      .map((e) => ({ name: text(e.name), device: deviceText(e.device), lang: langOf(e.lang) })),
    reader: readReaderStatus(v.reader),
    models: list(v.models)
      .map(readLanguage)
      .filter((item): item is LanguageStatus => item !== null),
    catalog: readCatalog(v.catalog),
    version: text(v.qvtts_version),
  };
}

export interface ChatKind {
  type: string;
  name: string;
  count: number;
}

export interface QueueItem {
  seq: number;
  kind: ChatKind;
  nickname: string;
  text: string;
}

export interface QueueSnapshot {
  len: number;
  pending: QueueItem[];
  spoken: number;
  received: number;
}

const readKind = (value: unknown): ChatKind => {
  const v = record(value);
  return { type: text(v.type) || "comment", name: text(v.name), count: number(v.count) };
};

export function readQueue(value: unknown): QueueSnapshot {
  const v = record(value);
  const metrics = record(v.metrics);
  return {
    len: number(v.len),
    pending: list(v.pending)
      .map(record)
      .map((item) => ({
        seq: number(item.seq),
        kind: readKind(item.kind),
        nickname: text(item.nickname),
        text: text(item.text),
      })),
    spoken: number(metrics.spoken),
    received: number(metrics.received),
  };
}

export type SpeakingPhase = "start" | "end" | "skipped" | "failed";

export interface SpeakingEvent {
  phase: SpeakingPhase;
  seq: number;
  kind: ChatKind;
  nickname: string;
  lang: Lang | null;
  text: string;
  simulated: boolean;
  preset_name: string | null;
  error_kind: string | null;
}

const kPhases: readonly SpeakingPhase[] = ["start", "end", "skipped", "failed"];

export function readSpeaking(value: unknown): SpeakingEvent | null {
  const v = record(value);
  const phase = kPhases.find((p) => p === v.phase);
  if (phase === undefined) return null;
  const error = v.error === null || v.error === undefined ? null : record(v.error);
  return {
    phase,
    seq: number(v.seq),
    kind: readKind(v.kind),
    nickname: text(v.nickname),
    lang: langOf(v.lang),
    text: text(v.text),
    simulated: v.simulated === true,
    preset_name: textOrNull(v.preset_name),
    error_kind: error === null ? null : text(error.kind),
  };
}

export interface AudioDevice {
  id: string;
  name: string;
  is_default: boolean;
}

export function readAudioDevices(value: unknown): AudioDevice[] {
  return list(value)
    .map(record)
    .map((d) => ({ id: text(d.id), name: text(d.name), is_default: d.is_default === true }))
    .filter((d) => d.id !== "");
}

// The members of the voice settings the screen edits; `raw` is the whole record as the agent sent it.
export interface Pronunciation {
  from: string;
  to: string;
  lang: Lang | "*";
}

export interface ReaderForm {
  enabled: boolean;
  default_lang: Lang;
  read: { comments: boolean; gifts: boolean; follows: boolean; shares: boolean };
  max_chars: number;
  output: string;
  volume: number;
  quality: Quality;
  quality_auto: boolean;
  pronunciations: Pronunciation[];
}

export interface VoicePrefs {
  raw: Json;
  form: ReaderForm;
  active: Partial<Record<Lang, string>>;
  // The synthesis speed used while no preset is in force.
  speed: number;
}

export function readPrefs(value: unknown): VoicePrefs {
  const raw = record(value);
  const reader = record(raw.reader);
  const read = record(reader.read);
  const output = record(raw.output);
  const active: Partial<Record<Lang, string>> = {};
  for (const [key, id] of Object.entries(record(record(raw.voices).active))) {
    const lang = langOf(key);
    if (lang !== null && typeof id === "string") active[lang] = id;
  }
  return {
    raw,
    active,
    speed: numberOrNull(record(record(raw.voices).synth).speed) ?? 1,
    form: {
      enabled: reader.enabled === true,
      default_lang: langOf(reader.default_lang) ?? "es",
      read: {
        comments: read.comments !== false,
        gifts: read.gifts !== false,
        follows: read.follows !== false,
        shares: read.shares === true,
      },
      max_chars: number(reader.max_chars) || 120,
      output: output.by === "id" || output.by === "name" ? text(output.value) : "",
      volume: numberOrNull(raw.volume) ?? 0.8,
      quality: qualityOf(raw.quality),
      quality_auto: raw.quality_auto !== false,
      pronunciations: list(reader.pronunciations)
        .map(record)
        .map((p) => ({ from: text(p.from), to: text(p.to), lang: langOf(p.lang) ?? "*" })),
    },
  };
}

// The whole record with the form's members written in: what `voice_reader_set` receives.
export function writePrefs(prefs: VoicePrefs, form: ReaderForm): Json {
  const reader = record(prefs.raw.reader);
  return {
    ...prefs.raw,
    reader: {
      ...reader,
      enabled: form.enabled,
      default_lang: form.default_lang,
      read: { ...record(reader.read), ...form.read },
      max_chars: form.max_chars,
      pronunciations: form.pronunciations.map((p) => ({ from: p.from, to: p.to, lang: p.lang })),
    },
    output: form.output === "" ? { by: "default" } : { by: "id", value: form.output },
    volume: form.volume,
    quality: form.quality,
    quality_auto: form.quality_auto,
  };
}

export interface VoiceIpc {
  status(): Promise<VoiceStatus>;
  readerGet(): Promise<VoicePrefs>;
  readerSet(settings: Json): Promise<VoicePrefs>;
  outputDevices(): Promise<AudioDevice[]>;
  say(value: string, lang: Lang | null): Promise<boolean>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  skip(): Promise<void>;
  clearQueue(): Promise<void>;
}

export function createVoiceIpc(ipc: Ipc): VoiceIpc {
  return {
    status: async () => readStatus(await ipc.invoke("voice_status")),
    readerGet: async () => readPrefs(await ipc.invoke("voice_reader_get")),
    readerSet: async (settings) => readPrefs(await ipc.invoke("voice_reader_set", { settings })),
    outputDevices: async () => readAudioDevices(await ipc.invoke("voice_output_devices")),
    say: async (value, lang) => (await ipc.invoke<unknown>("voice_say", { text: value, lang })) === true,
    pause: async () => void (await ipc.invoke("voice_reader_pause")),
    resume: async () => void (await ipc.invoke("voice_reader_resume")),
    skip: async () => void (await ipc.invoke("voice_skip")),
    clearQueue: async () => void (await ipc.invoke("voice_queue_clear")),
  };
}
