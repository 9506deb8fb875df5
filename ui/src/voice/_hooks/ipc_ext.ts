// ui/src/voice/_hooks/ipc_ext.ts - the voice commands beyond the reader: presets and previews,
// voices, language packs, devices and calibration, the benchmark, the moderation preview, test
// texts and the chat simulation, with their readers (which never throw, like those of `ipc`).
import type { Ipc } from "../../shared/ipc";
import {
  deviceText,
  type Json,
  type Lang,
  langOf,
  list,
  number,
  numberOrNull,
  type Quality,
  qualityOf,
  readAudioDevices,
  readLanguage,
  readPrefs,
  record,
  text,
  textOrNull,
  type AudioDevice,
  type LanguageStatus,
  type VoicePrefs,
} from "./ipc";

export interface MasterConfig {
  highpass: boolean;
  deesser: boolean;
  compressor: boolean;
  gain_db: number;
  limiter: boolean;
}

// A reader preset; `raw` keeps the members the editor does not show (moderation, emoji, gain).
export interface VoicePreset {
  id: string;
  name: string;
  lang: Lang;
  voice: string;
  speed: number;
  volume: number;
  quality: Quality;
  enhance: boolean;
  master: MasterConfig;
  updated_at_ms: number;
  raw: Json;
}

export interface PresetList {
  active: string | null;
  presets: VoicePreset[];
}

export function readPreset(value: unknown): VoicePreset {
  const v = record(value);
  const m = record(v.master);
  return {
    id: text(v.id),
    name: text(v.name),
    lang: langOf(v.lang) ?? "es",
    voice: text(v.voice),
    speed: numberOrNull(v.speed) ?? 1,
    volume: numberOrNull(v.volume) ?? 0.8,
    quality: qualityOf(v.quality),
    enhance: v.enhance !== false,
    master: {
      highpass: m.highpass === true,
      deesser: m.deesser === true,
      compressor: m.compressor === true,
      gain_db: number(m.gain_db),
      limiter: m.limiter === true,
    },
    updated_at_ms: number(v.updated_at_ms),
    raw: v,
  };
}

export function writePreset(preset: VoicePreset): Json {
  const { raw, ...edited } = preset;
  return { ...raw, ...edited };
}

export function readPresetList(value: unknown): PresetList {
  const v = record(value);
  return { active: textOrNull(v.active), presets: list(v.presets).map(readPreset) };
}

export interface RenderStats {
  audio_ms: number;
  synth_ms: number;
  first_chunk_ms: number;
  rtf: number | null;
}

export function readStats(value: unknown): RenderStats {
  const v = record(value);
  return {
    audio_ms: number(v.audio_ms),
    synth_ms: number(v.synth_ms),
    first_chunk_ms: number(v.first_chunk_ms),
    rtf: numberOrNull(v.rtf),
  };
}

export interface VoiceProfile {
  id: string;
  name: string;
  gender: string | null;
}

export function readVoices(value: unknown): VoiceProfile[] {
  return list(value)
    .map(record)
    .map((v) => ({ id: text(v.id), name: text(v.name) || text(v.id), gender: textOrNull(v.gender) }))
    .filter((v) => v.id !== "");
}

export interface Benchmark {
  lang: Lang | null;
  voice_id: string;
  quality: Quality;
  device: string;
  device_name: string;
  load_ms: number;
  first_chunk_ms: number;
  rtf: number | null;
  verdict: "fast" | "ok" | "slow";
  measured_at_ms: number;
}

export function readBenchmark(value: unknown): Benchmark | null {
  if (value === null || typeof value !== "object") return null;
  const v = record(value);
  const verdict = v.verdict === "fast" || v.verdict === "ok" ? v.verdict : "slow";
  return {
    lang: langOf(v.lang),
    voice_id: text(v.voice_id),
    quality: qualityOf(v.quality),
    device: deviceText(v.device),
    device_name: text(v.device_name),
    load_ms: number(v.load_ms),
    first_chunk_ms: number(v.first_chunk_ms),
    rtf: numberOrNull(v.rtf),
    verdict,
    measured_at_ms: number(v.measured_at_ms),
  };
}

export interface DeviceScore {
  device: string;
  rtf: number | null;
  error: string | null;
}

export interface Calibration {
  lang: Lang | null;
  scores: DeviceScore[];
  best: string | null;
}

export function readCalibration(value: unknown): Calibration {
  const v = record(value);
  return {
    lang: langOf(v.lang),
    scores: list(v.scores)
      .map(record)
      .map((s) => ({ device: deviceText(s.device), rtf: numberOrNull(s.rtf), error: textOrNull(s.error) })),
    best: v.best === null || v.best === undefined ? null : deviceText(v.best),
  };
}

export interface ComputeDevice {
  name: string;
  description: string;
  kind: string;
}

export interface VoiceDevices {
  preference: string;
  plan: string;
  compute: ComputeDevice[];
  inputs: AudioDevice[];
  outputs: AudioDevice[];
}

export function readDevices(value: unknown): VoiceDevices {
  const v = record(value);
  return {
    preference: deviceText(v.preference),
    plan: deviceText(record(v.plan).device),
    compute: list(v.compute)
      .map(record)
      .map((c) => ({ name: text(c.name), description: text(c.description), kind: text(c.kind) })),
    inputs: readAudioDevices(v.inputs),
    outputs: readAudioDevices(v.outputs),
  };
}

export interface Credit {
  name: string;
  license: string;
  attribution: string;
}

export function readCredits(value: unknown): Credit[] {
  const v = record(value);
  const models = list(v.models)
    .map(record)
    .map((m) => ({ name: text(m.file) || text(m.id), license: text(m.license), attribution: text(m.attribution) }));
  const voices = list(v.voices)
    .map(record)
    .map((m) => ({ name: text(m.name), license: text(m.license_spdx), attribution: text(m.attribution) }));
  const native = list(v.native)
    .map(record)
    .map((m) => ({ name: text(m.name), license: text(m.license), attribution: text(m.copyright) }));
  return [...models, ...voices, ...native];
}

export type RefreshResult = "no_source" | "not_modified" | "updated";

export interface ModerationHit {
  text: string;
  severity: string;
  category: string;
  action: string;
}

export interface ModerationPreview {
  action: string;
  censored: string;
  hits: ModerationHit[];
  spam: string | null;
  spoken: string;
}

export function readModeration(value: unknown): ModerationPreview {
  const v = record(value);
  const report = record(v.report);
  return {
    action: text(report.action) || "read",
    censored: text(report.censored),
    hits: list(report.hits)
      .map(record)
      .map((h) => ({
        text: text(h.text),
        severity: text(h.severity),
        category: text(h.category),
        action: text(h.action),
      })),
    spam: textOrNull(v.spam),
    spoken: text(v.spoken),
  };
}

export interface SimulationStatus {
  running: boolean;
  total: number;
  sent: number;
  rate: number;
  reader_enabled: boolean;
}

export function readSimulation(value: unknown): SimulationStatus {
  const v = record(value);
  return {
    running: v.running === true,
    total: number(v.total),
    sent: number(v.sent),
    rate: number(v.rate),
    reader_enabled: v.reader_enabled === true,
  };
}

export interface VoiceIpcExt {
  presetsList(): Promise<PresetList>;
  presetTemplate(lang: Lang): Promise<VoicePreset>;
  presetSave(preset: VoicePreset): Promise<VoicePreset>;
  presetDelete(id: string): Promise<PresetList>;
  presetActivate(id: string | null): Promise<PresetList>;
  presetPreview(preset: VoicePreset, value: string | null): Promise<RenderStats>;
  speedSet(speed: number): Promise<PresetList>;
  volumeSet(volume: number): Promise<PresetList>;
  voicesList(lang: Lang): Promise<VoiceProfile[]>;
  setActive(lang: Lang, voiceId: string): Promise<VoicePrefs>;
  preview(lang: Lang, voiceId: string | null, value: string | null): Promise<RenderStats>;
  languageDownload(lang: Lang, quality: Quality | null): Promise<LanguageStatus | null>;
  languageCancel(lang: Lang): Promise<boolean>;
  languageDelete(lang: Lang): Promise<number>;
  devices(): Promise<VoiceDevices>;
  calibrate(lang: Lang | null, force: boolean): Promise<Calibration>;
  catalogRefresh(): Promise<RefreshResult>;
  credits(): Promise<Credit[]>;
  benchmark(lang: Lang | null): Promise<Benchmark | null>;
  benchmarkCancel(): Promise<void>;
  benchmarkLast(): Promise<Benchmark | null>;
  moderationPreview(value: string, lang: Lang | null): Promise<ModerationPreview>;
  testText(lang: Lang): Promise<string>;
  simulateChat(lang: Lang, count: number, rate: number): Promise<SimulationStatus>;
  simulateStatus(): Promise<SimulationStatus>;
  simulateStop(): Promise<boolean>;
}

export function createVoiceIpcExt(ipc: Ipc): VoiceIpcExt {
  const refresh = (value: unknown): RefreshResult => {
    const result = record(value).result;
    return result === "updated" || result === "not_modified" ? result : "no_source";
  };
  return {
    presetsList: async () => readPresetList(await ipc.invoke("voice_presets_list")),
    presetTemplate: async (lang) => readPreset(await ipc.invoke("voice_preset_template", { lang })),
    presetSave: async (preset) => readPreset(await ipc.invoke("voice_preset_save", { preset: writePreset(preset) })),
    presetDelete: async (id) => readPresetList(await ipc.invoke("voice_preset_delete", { id })),
    presetActivate: async (id) => readPresetList(await ipc.invoke("voice_preset_activate", { id })),
    presetPreview: async (preset, value) =>
      readStats(await ipc.invoke("voice_preset_preview", { preset: writePreset(preset), text: value })),
    speedSet: async (speed) => readPresetList(await ipc.invoke("voice_speed_set", { speed })),
    volumeSet: async (volume) => readPresetList(await ipc.invoke("voice_volume_set", { volume })),
    voicesList: async (lang) => readVoices(await ipc.invoke("voice_voices_list", { lang })),
    setActive: async (lang, voiceId) => readPrefs(await ipc.invoke("voice_set_active", { lang, voiceId })),
    preview: async (lang, voiceId, value) =>
      readStats(await ipc.invoke("voice_preview", { lang, voiceId, text: value })),
    languageDownload: async (lang, quality) =>
      readLanguage(await ipc.invoke("voice_language_download", { lang, quality })),
    languageCancel: async (lang) => record(await ipc.invoke("voice_language_cancel", { lang })).cancelled === true,
    languageDelete: async (lang) => number(record(await ipc.invoke("voice_language_delete", { lang })).freed_bytes),
    devices: async () => readDevices(await ipc.invoke("voice_devices")),
    calibrate: async (lang, force) => readCalibration(await ipc.invoke("voice_calibrate", { lang, force })),
    catalogRefresh: async () => refresh(await ipc.invoke("voice_catalog_refresh")),
    credits: async () => readCredits(await ipc.invoke("voice_credits")),
    benchmark: async (lang) => readBenchmark(await ipc.invoke("voice_benchmark", { lang })),
    benchmarkCancel: async () => void (await ipc.invoke("voice_benchmark_cancel")),
    benchmarkLast: async () => readBenchmark(await ipc.invoke("voice_benchmark_last")),
    moderationPreview: async (value, lang) =>
      readModeration(await ipc.invoke("voice_moderation_preview", { text: value, lang })),
    testText: async (lang) => text(await ipc.invoke("voice_test_text", { lang })),
    simulateChat: async (lang, count, rate) =>
      readSimulation(await ipc.invoke("voice_simulate_chat", { lang, count, rate })),
    simulateStatus: async () => readSimulation(await ipc.invoke("voice_simulate_status")),
    simulateStop: async () => (await ipc.invoke<unknown>("voice_simulate_stop")) === true,
  };
}
