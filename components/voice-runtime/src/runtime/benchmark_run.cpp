// qv/voice_runtime/runtime/benchmark_run.cpp - the benchmark's choices, its three sentences and
// its saved result.
#include "qv/voice_runtime/runtime/benchmark_run.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <span>
#include <variant>

#include "qv/log/log.hpp"
#include "qv/voice_runtime/engines/post_chain.hpp"
#include "qv/voice_runtime/json_file.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/runtime/render.hpp"
#include "qv/voice_runtime/runtime/status.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

namespace qv::voice_runtime {
namespace {

constexpr log::Target kLog{"voice"};

using voice_core::Code;
using voice_core::Lang;
using voice_core::VoiceError;

// Rows are picked by lang_index(), so their order must match it. A language added without a row
// would still compile and get three empty sentences. The first sentence of a row is also the one
// reported on its own as phrase_ms.
constexpr std::array<std::array<std::string_view, 3>, voice_core::kLangCount> kPhrases = {{
    {"Gracias por seguirme, ahora leo tu mensaje en voz alta.", "Hola a todos, bienvenidos al live.",
     "¿Qué juego jugamos después?"},
    {"Thanks for the follow, now I will read your message out loud.", "Hi everyone, welcome to the live.",
     "What game are we playing next?"},
    {"Obrigado por me seguir, agora leio sua mensagem em voz alta.", "Olá a todos, bem-vindos à live.",
     "Qual jogo vamos jogar depois?"},
    {"Merci de me suivre, je lis maintenant ton message à voix haute.", "Salut tout le monde, bienvenue au live.",
     "On joue à quoi après ?"},
    {"Danke fürs Folgen, jetzt lese ich deine Nachricht laut vor.", "Hallo zusammen, willkommen im Live.",
     "Was spielen wir als Nächstes?"},
    {"Grazie per avermi seguito, ora leggo il tuo messaggio ad alta voce.", "Ciao a tutti, benvenuti nella live.",
     "A cosa giochiamo dopo?"},
    {"Bedankt voor het volgen, nu lees ik je bericht hardop voor.", "Hallo allemaal, welkom in de live.",
     "Welk spel spelen we hierna?"},
}};

// Sets the running flag back on every way out of a benchmark that took it.
class RunningGuard {
 public:
  // Expects the flag to be set already; the constructor does not set it, so create the guard only
  // after winning the exchange.
  explicit RunningGuard(std::atomic<bool>& running) : running_(running) {}
  ~RunningGuard() { running_.store(false); }
  // A copy would clear the flag a second time, possibly while another benchmark holds it.
  RunningGuard(const RunningGuard&) = delete;
  RunningGuard& operator=(const RunningGuard&) = delete;

 private:
  std::atomic<bool>& running_;
};

struct BenchChoice {
  std::string voice_id;
  voice_core::Quality quality = voice_core::Quality::Fast;
  float speed = 1.0F;
  // Empty means no mastering, which together with a speed near 1.0 lets render_text() skip the
  // post chain.
  std::optional<voice_dsp::MasterConfig> master;
};

bool resolves(const VoiceRuntime& runtime, const std::string& id) { return resolve_voice(runtime.voices(), id).has_value(); }

// The preset in force gives speed and mastering, and its voice and quality when it is of `lang`;
// otherwise the active voice of `lang` (or the catalogue's default) at the configured quality.
BenchChoice choose(const VoiceRuntime& runtime, Lang lang, const VoiceSelection& selection) {
  BenchChoice choice;
  const std::optional<VoicePreset> preset = active_preset(*runtime.slots());
  bool from_preset = false;
  if (preset) {
    choice.speed = preset->speed;
    if (preset->enhance) choice.master = preset->master;
    if (preset->lang == lang && resolves(runtime, preset->voice)) {
      choice.voice_id = preset->voice;
      choice.quality = preset->quality;
      from_preset = true;
    }
  } else {
    choice.speed = selection.synth.speed;
  }
  if (!from_preset) {
    const auto active = selection.active.find(lang);
    // An active voice whose id no longer resolves is passed over in favour of the default voice.
    if (active != selection.active.end() && resolves(runtime, active->second)) {
      choice.voice_id = active->second;
    } else {
      choice.voice_id = default_voice_for_lang(runtime.catalog().get(), lang, selection.generic_gender).id;
    }
    choice.quality = runtime.config().quality;
  }
  // The finite test comes first because clamp would let NaN through. So 3.0 becomes 1.5, 0.5
  // becomes 0.7, and NaN or infinity becomes 1.0.
  choice.speed = std::isfinite(choice.speed) ? std::clamp(choice.speed, 0.7F, 1.5F) : 1.0F;
  return choice;
}

// Starts from default options and carries over just seed, speed and temperature. A NaN speed
// becomes 1.0 and an infinite one is clamped to 2.0; a NaN temperature leaves the default in
// place.
voice_core::SynthOptions bench_options(const voice_core::SynthOptions& stored) {
  voice_core::SynthOptions options;
  options.seed = stored.seed;
  options.speed = std::isnan(stored.speed) ? 1.0F : std::clamp(stored.speed, 0.5F, 2.0F);
  if (stored.temperature && !std::isnan(*stored.temperature)) options.temperature = std::clamp(*stored.temperature, 0.0F, 2.0F);
  return options;
}

// Used both before loading and on each audio block, so speech that arrives midway also ends the
// measurement.
bool reader_busy(const VoiceRuntime& runtime) {
  const ReaderStatus status = reader_status(*runtime.reader_shared());
  return status.pending > 0 || status.in_flight > 0;
}

// The steady clock keeps durations unaffected by changes to the system time. Fractions of a
// millisecond are cut off.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

// Wall time in milliseconds since the epoch; a clock set before it gives 0.
std::int64_t wall_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return std::max<std::int64_t>(ms, 0);
}

// A failed write is only logged, so the caller still gets the benchmark it waited for.
void save(const std::filesystem::path& path, const Benchmark& benchmark) {
  if (auto saved = write_file_replacing(path, write_benchmark(benchmark)); !saved) {
    kLog.warn("voice.runtime.benchmark_unsaved", {{"error", saved.error().display()}});
  }
}

}  // namespace

const std::array<std::string_view, 3>& bench_phrases(Lang lang) { return kPhrases[voice_core::lang_index(lang)]; }

// The ratio is synthesis time over audio time, so lower is better: 2 s of work for 5 s of audio is
// 0.4, Fast. The limits belong to the slower side: 0.5 is Ok and 1.0 is Slow.
Verdict benchmark_verdict(float rtf) {
  if (rtf < 0.5F) return Verdict::Fast;
  if (rtf < 1.0F) return Verdict::Ok;
  return Verdict::Slow;
}

// Takes the first GPU that offers an API matching the device. Cuda and Vulkan must also match by
// index, while Metal matches on kind alone. Other kinds, and a GPU not found in the list, get the
// CPU brand.
std::string benchmark_device_name(const voice_core::DeviceSpec& device, const voice_core::HardwareInfo& hardware) {
  using Kind = voice_core::DeviceSpec::Kind;
  const auto offers = [&device](const voice_core::GpuApi& api) {
    switch (device.kind) {
      case Kind::Metal: return std::holds_alternative<voice_core::GpuApiMetal>(api);
      case Kind::Cuda: {
        const auto* cuda = std::get_if<voice_core::GpuApiCuda>(&api);
        return cuda != nullptr && cuda->device == device.index;
      }
      case Kind::Vulkan: {
        const auto* vulkan = std::get_if<voice_core::GpuApiVulkan>(&api);
        return vulkan != nullptr && vulkan->device == device.index;
      }
      default: return false;
    }
  };
  for (const voice_core::GpuInfo& gpu : hardware.gpus) {
    if (std::ranges::any_of(gpu.apis, offers)) return gpu.name;
  }
  return hardware.cpu.brand;
}

std::filesystem::path benchmark_path(const VoiceRuntime& runtime) {
  return runtime.config().root / "cache" / "benchmark.json";
}

// Claims the running flag, picks voice and quality, times the engine load, renders three sentences
// into a sink that discards the audio, then sums up, logs and saves. An early return leaves the
// saved result of the previous run as it was.
std::expected<Benchmark, VoiceError> run_benchmark(const VoiceRuntime& runtime, std::optional<Lang> wanted) {
  const Lang lang = wanted.value_or(effective_reader_settings(*runtime.slots()).default_lang);
  const voice_core::HardwareInfo hardware = runtime.hardware();
  BenchmarkFlags& flags = runtime.benchmark_flags();
  // Testing and setting in one step keeps two callers from both getting through. The refused one
  // returns before the guard exists, so it does not clear the flag of the run in progress.
  if (flags.running.exchange(true)) {
    return std::unexpected(VoiceError(Code::InvalidInput, "ya hay una medición en curso"));
  }
  const RunningGuard running(flags.running);
  // Cleared only once the flag is ours: earlier, a refused caller could wipe a cancel meant for
  // the running benchmark. A cancel left from before this point does not stop this run.
  flags.cancel.store(false, std::memory_order_release);
  if (reader_busy(runtime)) return std::unexpected(VoiceError(Code::Cancelled));

  const VoiceSelection selection = active_selection_snapshot(*runtime.selection());
  BenchChoice choice = choose(runtime, lang, selection);

  const auto started = std::chrono::steady_clock::now();
  auto engine = runtime.engine_pool()->get_or_load(lang, choice.quality);
  // Only a missing model triggers the second try, and only if the configured quality differs. The
  // choice itself is changed, so the rendering and the saved result both use the quality that
  // loaded. load_ms then covers both attempts.
  if (!engine && engine.error().code() == Code::ModelMissing && choice.quality != runtime.config().quality) {
    choice.quality = runtime.config().quality;
    engine = runtime.engine_pool()->get_or_load(lang, choice.quality);
  }
  if (!engine) return std::unexpected(engine.error());
  const std::uint64_t load_ms = elapsed_ms(started);
  // Read now because the handle is released on the next line.
  const voice_core::DeviceSpec device = (*engine)->info().device;
  engine->reset();  // the renderer takes it from the pool again

  const voice_core::SynthOptions options = bench_options(selection.synth);
  bool stopped = false;
  // Throws the samples away and serves as the stop check. Returning false asks for the synthesis
  // to end, and once set, stopped stays set for the later blocks.
  const voice_engine::ChunkSink sink = [&](std::span<const float>) {
    if (flags.cancel.load(std::memory_order_acquire) || reader_busy(runtime)) stopped = true;
    return !stopped;
  };
  std::array<voice_engine::SynthStats, 3> stats{};
  for (std::size_t i = 0; i < stats.size(); ++i) {
    auto rendered = render_text(runtime, bench_phrases(lang)[i], lang, choice.voice_id, choice.quality, options,
                                choice.speed, choice.master, sink);
    // Checked before the result, so an interrupted rendering counts as Cancelled whether
    // render_text() returned statistics or an error.
    if (stopped) return std::unexpected(VoiceError(Code::Cancelled));
    if (!rendered) return std::unexpected(rendered.error());
    stats[i] = *rendered;
  }
  std::uint64_t audio_ms = 0;
  std::uint64_t synth_ms = 0;
  std::array<std::uint64_t, 3> first_chunks{};
  for (std::size_t i = 0; i < stats.size(); ++i) {
    audio_ms += stats[i].audio_ms;
    synth_ms += stats[i].synth_ms;
    first_chunks[i] = stats[i].first_chunk_ms;
  }
  // Keeps the division for rtf below from dividing by zero.
  if (audio_ms == 0) return std::unexpected(VoiceError(Code::Synthesis, "el medidor no produjo audio"));
  // After sorting, index 1 is the median: 180, 90 and 120 ms become 90, 120, 180 and 120 is
  // reported, so one slow first chunk does not decide the figure.
  std::ranges::sort(first_chunks);

  Benchmark benchmark;
  benchmark.lang = lang;
  benchmark.voice_id = choice.voice_id;
  benchmark.quality = choice.quality;
  benchmark.device = device;
  using Kind = voice_core::DeviceSpec::Kind;
  benchmark.gpu = device.kind == Kind::Metal || device.kind == Kind::Cuda || device.kind == Kind::Vulkan;
  benchmark.device_name = benchmark_device_name(device, hardware);
  benchmark.load_ms = load_ms;
  benchmark.first_chunk_ms = first_chunks[1];
  // These two fields describe the first sentence alone, whereas rtf covers all three.
  benchmark.phrase_ms = stats[0].synth_ms;
  benchmark.phrase_audio_ms = stats[0].audio_ms;
  // Uses the totals, so longer sentences weigh more than in an average of three ratios. With 800
  // ms of synthesis for 4000 ms of audio the result is 0.2. The casts avoid integer division,
  // which would give 0 there.
  benchmark.rtf = static_cast<float>(static_cast<double>(synth_ms) / static_cast<double>(audio_ms));
  benchmark.phrases = 3;
  benchmark.speed = choice.speed;
  benchmark.verdict = benchmark_verdict(benchmark.rtf);
  benchmark.measured_at_ms = wall_ms();
  kLog.info("voice.runtime.benchmark", {{"lang", voice_core::lang_code(lang)},
                                        {"device", voice_core::to_string(device)},
                                        {"rtf", benchmark.rtf},
                                        {"first_chunk_ms", benchmark.first_chunk_ms},
                                        {"phrase_ms", benchmark.phrase_ms},
                                        {"load_ms", load_ms}});
  save(benchmark_path(runtime), benchmark);
  return benchmark;
}

// Only raises the flag. A running benchmark sees it at its next audio block, so a cancel during
// the engine load takes effect after the load; with none running, the next start clears it.
void cancel_benchmark(const VoiceRuntime& runtime) {
  runtime.benchmark_flags().cancel.store(true, std::memory_order_release);
}

// An absent file is not an error and gives nullopt. A file that cannot be read or parsed gives an
// error, with the path put in front of a parse message.
std::expected<std::optional<Benchmark>, VoiceError> read_last_benchmark(const std::filesystem::path& path) {
  auto text = read_file_if_exists(path);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::nullopt;
  auto benchmark = read_benchmark(**text);
  if (!benchmark) {
    return std::unexpected(VoiceError(Code::Io, path.string() + ": " + benchmark.error().message));
  }
  return std::optional<Benchmark>(std::move(*benchmark));
}

}  // namespace qv::voice_runtime
