// qv/voice_engine/qvtts_engine_test.cpp - the engine wrapper on synthetic models, its device
// naming and choice, and the log bridges.
#include "qv/voice_engine/qvtts_engine.hpp"

#include <gtest/gtest.h>

#include "file_fixture.hpp"
#include "qv/log/capture_sink.hpp"
#include "qv/testing/speech_model.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_engine/hardware_probe.hpp"

#include <barrier>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qv::voice_engine {
namespace qvtts_engine_test {
namespace {

namespace t = qv::testing;
using voice_core::Code;
using voice_core::DeviceSpec;
using voice_core::SynthOptions;
using voice_core::VoiceError;

// NaN compares false with every number, so a range check written as `v < low || v > high` would
// let it through. The speed, temperature and sample cases below use it to pin that down.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// A seed with a temperature that lets it matter.
SynthOptions seeded(std::uint64_t seed) {
  SynthOptions o;
  o.seed = seed;
  o.temperature = 0.7F;
  return o;
}
// The other options keep their defaults, so a refusal can be blamed on the speed alone.
// `at_temperature` does the same for its field.
SynthOptions at_speed(float speed) {
  SynthOptions o;
  o.speed = speed;
  return o;
}
SynthOptions at_temperature(float temperature) {
  SynthOptions o;
  o.temperature = temperature;
  return o;
}

ComputeDevice listed(std::string name, ComputeKind kind) {
  ComputeDevice d;
  // The spec has to be derived while `name` still holds its text, because the next line moves the
  // string away. A name that stands for no device, such as "weird" below, leaves the spec empty.
  d.device_spec = device_spec_from_name(name);
  d.name = std::move(name);
  d.kind = kind;
  return d;
}

TEST(ComputeDeviceTest, BackendNamesAndTheDevicesTheyStandFor) {
  struct Case {
    const char* name;
    std::optional<DeviceSpec> device_spec;
  };
  // Case and outer spaces are ignored and a missing index means 0, so " cuda2 " gives index 2 and
  // "Vulkan" gives index 0. A plus sign before the digits is accepted, but a plus without digits
  // or a space inside the name is not. 4294967296 is 2^32, one more than a 32-bit index can hold,
  // and gives no device instead of wrapping to 0.
  const Case cases[] = {
      {"CPU", DeviceSpec::cpu()},           {"Metal", DeviceSpec::metal()},      {"mtl0", DeviceSpec::metal()},
      {"CUDA", DeviceSpec::cuda(0)},        {" cuda2 ", DeviceSpec::cuda(2)},    {"cuda+3", DeviceSpec::cuda(3)},
      {"Vulkan", DeviceSpec::vulkan(0)},    {"VULKAN12", DeviceSpec::vulkan(12)}, {"cuda-x", std::nullopt},
      {"cuda4294967296", std::nullopt},     {"cuda+", std::nullopt},             {"vulkan 1", std::nullopt},
      {"BLAS", std::nullopt},               {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(device_spec_from_name(c.name), c.device_spec) << '"' << c.name << '"';

  EXPECT_EQ(backend_device_name(DeviceSpec::cpu()), "CPU");
  // Metal has a single backend name, so the index 4 is dropped and MTL0 comes out. CUDA and Vulkan
  // carry their index into the name.
  EXPECT_EQ(backend_device_name(DeviceSpec{DeviceSpec::Kind::Metal, 4}), "MTL0");
  EXPECT_EQ(backend_device_name(DeviceSpec::cuda(1)), "CUDA1");
  EXPECT_EQ(backend_device_name(DeviceSpec::vulkan(12)), "Vulkan12");
}

TEST(ComputeDeviceTest, ResolvesTheWantedDeviceOnAListing) {
  const std::vector<ComputeDevice> cpu_only = {listed("CPU", ComputeKind::Cpu)};
  // The order matters: an integrated GPU stands before the discrete one, so taking the first GPU
  // of the list would give vulkan:0 where the automatic case wants cuda:0.
  const std::vector<ComputeDevice> mixed = {
      listed("CPU", ComputeKind::Cpu), listed("Vulkan0", ComputeKind::IntegratedGpu),
      listed("CUDA0", ComputeKind::Gpu), listed("MTL0", ComputeKind::IntegratedGpu)};
  // The first entry is a discrete GPU but its name maps to no spec, so nothing could be asked of
  // it. The automatic choice has to pass over it and settle on the integrated Vulkan1.
  const std::vector<ComputeDevice> unknown_gpu = {listed("weird", ComputeKind::Gpu),
                                                  listed("Vulkan1", ComputeKind::IntegratedGpu)};
  struct Case {
    DeviceSpec wanted;
    // Points at one of the listings above, which must therefore outlive the table.
    const std::vector<ComputeDevice>* devices;
    std::optional<DeviceSpec> want;  // none: refused
  };
  const std::vector<ComputeDevice> none;
  // The CPU resolves even on an empty listing, both when asked for and as the automatic fallback.
  // Metal ignores its index, so 7 still matches MTL0, while CUDA and Vulkan need the exact index:
  // the listing holds CUDA0, so cuda:1 is refused and not replaced by another device.
  const Case cases[] = {
      {DeviceSpec::automatic(), &cpu_only, DeviceSpec::cpu()},
      {DeviceSpec::automatic(), &none, DeviceSpec::cpu()},
      {DeviceSpec::automatic(), &mixed, DeviceSpec::cuda(0)},  // the discrete one, though listed later
      {DeviceSpec::automatic(), &unknown_gpu, DeviceSpec::vulkan(1)},
      {DeviceSpec::cpu(), &none, DeviceSpec::cpu()},
      {DeviceSpec{DeviceSpec::Kind::Metal, 7}, &mixed, DeviceSpec::metal()},
      {DeviceSpec::metal(), &cpu_only, std::nullopt},
      {DeviceSpec::cuda(0), &mixed, DeviceSpec::cuda(0)},
      {DeviceSpec::cuda(1), &mixed, std::nullopt},
      {DeviceSpec::vulkan(0), &mixed, DeviceSpec::vulkan(0)},
      {DeviceSpec::vulkan(1), &mixed, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = resolve_device(c.wanted, *c.devices);
    if (c.want) {
      // The assertion ends the test before the next line could dereference an empty result.
      ASSERT_TRUE(got) << to_string(c.wanted);
      EXPECT_EQ(*got, *c.want) << to_string(c.wanted);
    } else {
      ASSERT_FALSE(got) << to_string(c.wanted);
      EXPECT_EQ(got.error(), VoiceError(Code::EngineInit, "dispositivo no disponible en este binario: " +
                                                              to_string(c.wanted)));
    }
  }
}

TEST(ComputeDeviceTest, ThisMachineListsItsCpuWithItsMemory) {
  const auto devices = list_compute_devices();
  // Holds where the CPU is the one device listed. A build or machine that adds a GPU entry fails
  // here, and the load and resolve expectations further down rest on the same assumption.
  ASSERT_EQ(devices.size(), 1U);
  EXPECT_EQ(devices[0].name, "CPU");
  EXPECT_EQ(devices[0].device_spec, DeviceSpec::cpu());
  EXPECT_EQ(devices[0].kind, ComputeKind::Cpu);
  EXPECT_GT(devices[0].memory_total, 0U);
  // Free memory changes from moment to moment, so it is checked against a bound and not for a
  // value.
  EXPECT_LE(devices[0].memory_free, devices[0].memory_total);

  const voice_core::HardwareInfo hw = probe_hardware();
  EXPECT_TRUE(hw.gpus.empty());
  // The device listing counts bytes and the probe counts units of 2^20 bytes: 8589934592 >> 20 is
  // 8192. The shift rounds down, so the probe has to round the same way.
  EXPECT_EQ(hw.ram_total_mb, devices[0].memory_total >> 20);
  EXPECT_GE(hw.cpu.logical_cores, 1U);
}

TEST(LogBridgeTest, LinesReachTheLogAtTheirLevels) {
  struct Case {
    std::function<void(int, const char*)> bridge;
    int level;
    log::Level want;
  };
  // The two bridges number their levels differently: 3 is a warning from the runtime but an error
  // from qvtts. A number outside a bridge's scale, 5 for the one and 4 for the other, becomes
  // Trace, so the line is still logged.
  const Case cases[] = {
      {runtime_log_bridge, 4, log::Level::Error}, {runtime_log_bridge, 3, log::Level::Warn},
      {runtime_log_bridge, 2, log::Level::Debug}, {runtime_log_bridge, 1, log::Level::Trace},
      {runtime_log_bridge, 0, log::Level::Trace}, {runtime_log_bridge, 5, log::Level::Trace},
      {qvtts_log_bridge, 3, log::Level::Error},   {qvtts_log_bridge, 2, log::Level::Warn},
      {qvtts_log_bridge, 1, log::Level::Debug},   {qvtts_log_bridge, 0, log::Level::Trace},
      {qvtts_log_bridge, 4, log::Level::Trace},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps the count below to the lines of that case.
    const log::ScopedCapture capture;
    // The byte \xff can't occur in UTF-8, so it must arrive as U+FFFD, whose encoding is EF BF BD.
    // The white space at the end is cut, the space inside the line stays.
    c.bridge(c.level, "[TTS] line \xff end \n\t ");
    // This call and the two after it, with an empty string and a null pointer, must log nothing.
    // Together with the line above that makes exactly one event.
    c.bridge(c.level, " \n");
    c.bridge(c.level, "");
    c.bridge(c.level, nullptr);
    const auto events = capture.events();
    ASSERT_EQ(events.size(), 1U) << c.level;
    EXPECT_EQ(events[0].level, c.want) << c.level;
    EXPECT_EQ(events[0].target, "voice_native");
    EXPECT_EQ(events[0].text("message"), "[TTS] line \xEF\xBF\xBD end");
  }
}

// A "micro" model with the voices "alba" and "bruno", loaded on the CPU.
class QvttsEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    options_ = t::micro_model();
    ASSERT_TRUE(t::write_model(model_, options_));
    t::VoicesOptions vo;
    // The voices file takes its dimensions from the model options, so that the stored voices fit
    // the model they are loaded with.
    vo.dim = options_.dim;
    vo.n_layers = options_.n_layers;
    vo.voices = {{"alba", 4}, {"bruno", 3}};
    ASSERT_TRUE(t::write_voices(voices_, vo));
    auto engine = QvttsEngine::load(request());
    ASSERT_TRUE(engine) << engine.error().display();
    engine_ = *engine;
  }

  // Each call builds a new request that loads successfully, so a test can change one field and put
  // the outcome down to it. Designated initializers must stay in the order in which the struct
  // declares its fields.
  QvttsLoadRequest request() const {
    return {.model_path = model_, .voices_path = voices_, .device = DeviceSpec::cpu(), .flash_attn = true,
            .lang = voice_core::Lang::En, .n_threads = 1};
  }

  // Collects every chunk; `answer` decides each reply.
  struct Collector {
    std::vector<float> samples;
    int chunks = 0;
    std::function<bool(int)> answer = [](int) { return true; };
    ChunkSink sink() {
      // The sink holds a pointer to this collector, so the collector must stay in place and alive
      // for the whole run.
      return [this](std::span<const float> s) {
        samples.insert(samples.end(), s.begin(), s.end());
        // The samples are stored before the reply is decided, and the counter goes up even when
        // the reply is false. A sink that refuses at once therefore ends with `chunks` at 1 and
        // that chunk's samples kept. `answer` receives the index counted from 0.
        return answer(chunks++);
      };
    }
  };

  std::vector<float> speak(const VoiceRef& voice, SynthOptions options, const std::string& text = "Hello there.") {
    Collector c;
    const auto stats = engine_->synthesize(text, voice, options, c.sink());
    EXPECT_TRUE(stats) << stats.error().display();
    return c.samples;
  }

  // The folder is declared before the two paths because their initializers use it. Members are
  // destroyed in reverse order, so the fixture drops its engine handle before the folder goes.
  t::TempFolder folder_{"qv-voice-engine-"};
  std::filesystem::path model_ = folder_ / "model.gguf";
  std::filesystem::path voices_ = folder_ / "voices.gguf";
  t::ModelOptions options_;
  std::shared_ptr<QvttsEngine> engine_;
};

TEST_F(QvttsEngineTest, LoadReportsItsEngineAndRefusesWhatCannotLoad) {
  EXPECT_EQ(engine_->info(), (EngineInfo{"qvtts", DeviceSpec::cpu(), options_.sample_rate, voice_core::Lang::En}));

  // Starts after the fixture has loaded its own engine, so that load isn't among the events
  // counted below.
  log::ScopedCapture capture;
  QvttsLoadRequest automatic = request();
  automatic.device = DeviceSpec::automatic();  // with one thread, as every request here
  const auto loaded = QvttsEngine::load(automatic);
  ASSERT_TRUE(loaded);
  EXPECT_EQ((*loaded)->info().device, DeviceSpec::cpu());
  const auto events = capture.sink().events_with_key("voice.engine.qvtts.loaded");
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].target, "voice_engine::qvtts");
  EXPECT_EQ(events[0].text("lang"), "en");
  EXPECT_EQ(events[0].text("device"), "cpu");
  EXPECT_TRUE(events[0].field("load_ms"));

  // The planned thread count reaches the engine.
  QvttsLoadRequest threaded = request();
  threaded.n_threads = 3;
  ASSERT_TRUE(QvttsEngine::load(threaded));
  // Two loads ran under the capture, first the automatic one with 1 thread and then the one with
  // 3. The counter picks the text expected for each, so swapping the loads would break the check.
  int backend_lines = 0;
  for (const auto& e : capture.events()) {
    if (e.text("message").starts_with("[Load] Backend: CPU (")) {
      ++backend_lines;
      EXPECT_EQ(e.text("message"),
                backend_lines == 1 ? "[Load] Backend: CPU (1 threads)" : "[Load] Backend: CPU (3 threads)");
    }
  }
  EXPECT_EQ(backend_lines, 2);

  const std::filesystem::path not_a_model = folder_ / "broken.gguf";
  testing::write_file(not_a_model, "not a model");
  struct Case {
    std::function<void(QvttsLoadRequest&)> change;
    Code code;
    std::string text;  // whole text, or its start when it ends in "..."
  };
  // A folder given as the model path counts as missing, just like a path that doesn't exist. A
  // file that exists but isn't a model gets past that check and fails in the engine's own start,
  // hence the different code.
  const Case cases[] = {
      {[&](QvttsLoadRequest& r) { r.model_path = folder_ / "missing.gguf"; }, Code::ModelMissing,
       (folder_ / "missing.gguf").string()},
      {[&](QvttsLoadRequest& r) { r.model_path = folder_.path(); }, Code::ModelMissing, folder_.path().string()},
      {[&](QvttsLoadRequest& r) { r.voices_path = folder_ / "none.gguf"; }, Code::ModelMissing,
       (folder_ / "none.gguf").string()},
      {[](QvttsLoadRequest& r) { r.device = DeviceSpec::metal(); }, Code::EngineInit,
       "dispositivo no disponible en este binario: metal"},
      {[](QvttsLoadRequest& r) { r.device = DeviceSpec::cuda(1); }, Code::EngineInit,
       "dispositivo no disponible en este binario: cuda:1"},
      {[&](QvttsLoadRequest& r) { r.model_path = not_a_model; }, Code::EngineInit, "qvt_init (cpu): ..."},
  };
  for (const Case& c : cases) {
    QvttsLoadRequest r = request();
    c.change(r);
    const auto got = QvttsEngine::load(r);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().code(), c.code) << c.text;
    if (c.text.ends_with("...")) {
      // Removes the three dots before comparing: "qvt_init (cpu): ..." has 19 characters and
      // leaves a prefix of 16. The next line asks for more than 19, so at least 4 characters of
      // reason must follow the prefix.
      EXPECT_TRUE(got.error().detail().starts_with(c.text.substr(0, c.text.size() - 3))) << got.error().detail();
      EXPECT_GT(got.error().detail().size(), c.text.size()) << "carries the engine's reason";
    } else {
      EXPECT_EQ(got.error().detail(), c.text);
    }
  }
}

TEST_F(QvttsEngineTest, InputsAreCheckedBeforeTheEngineSeesThem) {
  QvttsLoadRequest without_voices = request();
  // An engine loads without a voices file, and a named voice then fails with ModelMissing. The
  // table uses this engine to show which check comes first.
  without_voices.voices_path.reset();
  auto bare = QvttsEngine::load(without_voices);
  ASSERT_TRUE(bare);
  // A plain base `Voice`, which is not of the type this engine creates, so the engine has to
  // recognise it as foreign before using it.
  const auto other_kind = std::make_shared<const Voice>();

  std::string words;
  while (words.size() < 2000) words += "hola ";
  // 400 repeats of the five bytes give exactly 2000 characters, the last one a space. It is the
  // longest text accepted; one more "a" is refused.
  words.resize(2000);
  std::string accented;  // 2000 scalars in 4000 bytes
  for (int i = 0; i < 2000; ++i) accented += "é";
  // One space, 1999 characters and one space make 2001. If the text were trimmed before counting,
  // 1999 would be left and it would pass.
  const std::string padded_2001 = " " + words.substr(0, 1999) + " ";
  const std::string invalid = "texto con NUL";

  struct Case {
    const char* what;
    std::string text;
    VoiceRef voice;
    SynthOptions options;
    std::optional<VoiceError> error;  // none: passes every check (the sink then stops the run)
    QvttsEngine* engine = nullptr;    // the fixture's when null
  };
  const std::string alba = "alba";
  // The limits themselves are accepted: 0.5 and 2.0 for the speed, 0 and 2 for the temperature.
  // The accented text shows that the length limit counts characters, since its 4000 bytes pass.
  // Strings with a NUL are given their length, 9 and 5, because a plain literal would end at the
  // NUL. Denied names are matched without regard to case, and on the engine without voices they
  // must be refused before the missing file is noticed.
  const Case cases[] = {
      {"empty", "", alba, {}, VoiceError(Code::InvalidInput, "texto vacío")},
      {"white space only", " \t\n\u00a0", alba, {}, VoiceError(Code::InvalidInput, "texto vacío")},
      {"2000 characters", words, alba, {}, std::nullopt},
      {"2000 two-byte characters", accented, alba, {}, std::nullopt},
      {"2001 characters", words + "a", alba, {}, VoiceError(Code::InvalidInput, "texto demasiado largo")},
      {"spaces count", padded_2001, alba, {}, VoiceError(Code::InvalidInput, "texto demasiado largo")},
      {"speed 0.5", "Hi.", alba, at_speed(0.5F), std::nullopt},
      {"speed 2.0", "Hi.", alba, at_speed(2.0F), std::nullopt},
      {"speed 0.49", "Hi.", alba, at_speed(0.49F), VoiceError(Code::InvalidInput, "speed fuera de rango: 0.49")},
      {"speed 2.01", "Hi.", alba, at_speed(2.01F), VoiceError(Code::InvalidInput, "speed fuera de rango: 2.01")},
      {"speed NaN", "Hi.", alba, at_speed(kNan), VoiceError(Code::InvalidInput, "speed fuera de rango: NaN")},
      {"temperature 0", "Hi.", alba, at_temperature(0.0F), std::nullopt},
      {"temperature 2", "Hi.", alba, at_temperature(2.0F), std::nullopt},
      {"temperature 2.5", "Hi.", alba, at_temperature(2.5F),
       VoiceError(Code::InvalidInput, "temperature fuera de rango: 2.5")},
      {"temperature -0.1", "Hi.", alba, at_temperature(-0.1F),
       VoiceError(Code::InvalidInput, "temperature fuera de rango: -0.1")},
      {"temperature NaN", "Hi.", alba, at_temperature(kNan),
       VoiceError(Code::InvalidInput, "temperature fuera de rango: NaN")},
      {"NUL in the text", std::string("Hi.\0there", 9), alba, {}, VoiceError(Code::InvalidInput, invalid)},
      {"denied Zera before the voices file", "Hi.", std::string("Zera"), {},
       VoiceError(Code::InvalidInput, "voz no permitida: Zera"), bare->get()},
      {"denied ZAVUVEV", "Hi.", std::string("ZAVUVEV"), {},
       VoiceError(Code::InvalidInput, "voz no permitida: ZAVUVEV"), bare->get()},
      {"denied devadu", "Hi.", std::string("devadu"), {}, VoiceError(Code::InvalidInput, "voz no permitida: devadu")},
      {"denied dedezuz", "Hi.", std::string("dedeZUZ"), {},
       VoiceError(Code::InvalidInput, "voz no permitida: dedeZUZ")},
      {"jeanne is not denied", "Hi.", std::string("jeanne"), {}, VoiceError(Code::ModelMissing, "voices.gguf"),
       bare->get()},
      {"NUL in a name", "Hi.", std::string("al\0ba", 5), {}, VoiceError(Code::InvalidInput, invalid)},
      {"other engine's voice", "Hi.", VoiceHandle(other_kind), {}, VoiceError(Code::InvalidInput, "voz de otro motor")},
  };
  for (const Case& c : cases) {
    QvttsEngine& engine = c.engine != nullptr ? *c.engine : *engine_;
    Collector collector;
    // Refusing the first chunk keeps the accepted cases short. They end in Cancelled, which proves
    // that the input passed every check and audio was produced.
    collector.answer = [](int) { return false; };
    const auto got = engine.synthesize(c.text, c.voice, c.options, collector.sink());
    ASSERT_FALSE(got) << c.what;
    if (c.error) {
      EXPECT_EQ(got.error(), *c.error) << c.what;
      // A refused input must not reach the sink at all.
      EXPECT_EQ(collector.chunks, 0) << c.what;
    } else {
      EXPECT_EQ(got.error().code(), Code::Cancelled) << c.what << ": " << got.error().display();
      EXPECT_EQ(collector.chunks, 1) << c.what;
    }
  }

  const auto unknown = engine_->voice_named("nadie");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code(), Code::InvalidInput);
  EXPECT_TRUE(unknown.error().detail().starts_with("voz nadie: ")) << unknown.error().detail();
}

TEST_F(QvttsEngineTest, SynthesisStreamsToTheSinkAndIsMeasured) {
  const VoiceRef alba = std::string("alba");
  Collector c;
  const auto stats = engine_->synthesize("Hello there, how are you today?", alba, seeded(7), c.sink());
  ASSERT_TRUE(stats) << stats.error().display();
  // More than one chunk shows that the audio is streamed and not handed over in one piece at the
  // end.
  ASSERT_GT(c.chunks, 1);
  // Integer arithmetic that multiplies first and rounds down: 1000 samples at 3000 Hz would be 333
  // ms.
  EXPECT_EQ(stats->audio_ms, c.samples.size() * 1000 / options_.sample_rate);
  EXPECT_LE(stats->first_chunk_ms, stats->synth_ms);
  // The ratio divides by the audio length, so it is checked where that length isn't zero.
  if (stats->audio_ms > 0) {
    EXPECT_FLOAT_EQ(stats->rtf, static_cast<float>(stats->synth_ms) / static_cast<float>(stats->audio_ms));
  }
  for (const float s : c.samples) ASSERT_TRUE(std::isfinite(s));

  // Only the low 32 bits of a seed reach the engine; one whose low bits are all ones is not the
  // engine's "draw a random seed".
  EXPECT_EQ(speak(alba, seeded(5)), speak(alba, seeded((std::uint64_t{1} << 32) + 5)));
  EXPECT_NE(speak(alba, seeded(5)), speak(alba, seeded(6)));
  // Equal results from two runs show that this seed isn't treated as random. The next line shows
  // how: 0xFFFFFFFF is given the same audio as its neighbour 0xFFFFFFFE.
  EXPECT_EQ(speak(alba, seeded(0xFFFFFFFFULL)), speak(alba, seeded(0xFFFFFFFFULL)));
  EXPECT_EQ(speak(alba, seeded(0xFFFFFFFFULL)), speak(alba, seeded(0xFFFFFFFEULL)));
}

TEST_F(QvttsEngineTest, ASinkStopsOrFailsTheRun) {
  const VoiceRef alba = std::string("alba");
  Collector stop;
  stop.answer = [](int) { return false; };
  const auto stopped = engine_->synthesize("Hello there, how are you today?", alba, seeded(1), stop.sink());
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().code(), Code::Cancelled);
  // After the refusal the sink isn't called again.
  EXPECT_EQ(stop.chunks, 1);

  int calls = 0;
  // The return type is spelled out because the body has no return statement; it would be deduced
  // as void, which doesn't fit a sink that answers with a bool.
  const ChunkSink throwing = [&calls](std::span<const float>) -> bool {
    ++calls;
    throw std::runtime_error("sink broke");
  };
  // The macro checks the type of the exception alone. The inner block compares the message and
  // throws again, so that the macro still sees the exception.
  EXPECT_THROW(
      {
        try {
          (void)engine_->synthesize("Hello there, how are you today?", alba, seeded(1), throwing);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "sink broke");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_EQ(calls, 1);
  // The engine returned normally (its mutex released, no exception through it): it speaks again.
  EXPECT_FALSE(speak(alba, seeded(1)).empty());
}

TEST_F(QvttsEngineTest, TwoThreadsAskingOneNewVoiceLoadItOnce) {
  const log::ScopedCapture capture;
  // Holds each thread until both have arrived, so that the two requests for the unloaded voice
  // overlap as closely as possible.
  std::barrier start(2);
  VoiceHandle got[2];
  std::thread threads[2];
  for (int i = 0; i < 2; ++i) {
    // `i` is captured by value because the loop changes it while the thread runs. Each thread
    // writes its own slot, and the slots are read after the joins, so they need no lock.
    threads[i] = std::thread([&, i] {
      start.arrive_and_wait();
      auto voice = engine_->voice_named("bruno");
      if (voice) got[i] = *voice;
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_TRUE(got[0] && got[1]);
  EXPECT_EQ(got[0], got[1]);
  // Counts the native log lines that mention the voice. A second load would add another, even if
  // both callers ended up with the same handle.
  int loads = 0;
  for (const auto& e : capture.events()) {
    if (e.target == "voice_native" && e.text("message").find("bruno") != std::string::npos) ++loads;
  }
  EXPECT_EQ(loads, 1);
  const auto again = engine_->voice_named("bruno");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, got[0]);
  EXPECT_NE(*engine_->voice_named("alba"), got[0]);
}

TEST_F(QvttsEngineTest, VoiceStatesSaveThroughTheirOwnTemporaryAndReadBack) {
  const VoiceRef alba = std::string("alba");
  // Occupies the name that would result from replacing the extension of alba.voice. The temporary
  // has to be named by appending, alba.voice.tmp, or saving would destroy this file.
  testing::write_file(folder_ / "alba.tmp", "another target's temporary");
  const auto target = folder_ / "alba.voice";
  ASSERT_TRUE(engine_->save_voice_state(alba, target));
  EXPECT_FALSE(std::filesystem::exists(folder_ / "alba.voice.tmp"));
  EXPECT_EQ(testing::read_file(folder_ / "alba.tmp"), "another target's temporary");
  const auto restored = engine_->voice_from_state(target);
  ASSERT_TRUE(restored) << restored.error().display();
  // The samples are compared exactly, which works because both runs use the same seed. The
  // restored voice must carry the whole state, not an approximation.
  EXPECT_EQ(speak(*restored, seeded(3)), speak(alba, seeded(3)));

  // The rename onto a target that is a folder fails: no temporary stays, the target is unchanged.
  const auto occupied = folder_ / "occupied";
  // A file can't be renamed onto a folder, so the temporary is written successfully and the last
  // step fails. That is the path on which the temporary has to be cleaned up.
  std::filesystem::create_directory(occupied);
  testing::write_file(occupied / "inside", "kept");
  const auto renamed = engine_->save_voice_state(alba, occupied);
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().code(), Code::Io);
  const std::string temporary = (folder_ / "occupied.tmp").string();
  EXPECT_TRUE(renamed.error().detail().starts_with(temporary + " → " + occupied.string() + ": "))
      << renamed.error().detail();
  EXPECT_FALSE(std::filesystem::exists(folder_ / "occupied.tmp"));
  EXPECT_EQ(testing::read_file(occupied / "inside"), "kept");
  // Counts the entries of the folder: the kept file and nothing else, so the temporary wasn't
  // moved inside.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(occupied), std::filesystem::directory_iterator()), 1);

  // The parent folder doesn't exist, so this fails while writing the state, before the rename. The
  // code is Io again, but the message is the one for saving.
  const auto unwritable = engine_->save_voice_state(alba, folder_ / "no-such-folder" / "x.voice");
  ASSERT_FALSE(unwritable);
  EXPECT_EQ(unwritable.error().code(), Code::Io);
  EXPECT_TRUE(unwritable.error().detail().starts_with("guardar estado de voz: ")) << unwritable.error().detail();

  const auto other_kind = std::make_shared<const Voice>();
  EXPECT_EQ(engine_->save_voice_state(VoiceHandle(other_kind), target).error(),
            VoiceError(Code::InvalidInput, "voz de otro motor"));
}

TEST_F(QvttsEngineTest, ReferenceAudioIsCheckedAndCutToThirtySeconds) {
  const std::uint32_t rate = options_.sample_rate;
  // A 110 Hz sine whose samples depend on the index and the rate but not on the length, so a
  // longer tone begins with the same samples as a shorter one.
  auto tone = [](std::size_t n, std::uint32_t r) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) {
      s[i] = 0.3F * std::sin(6.2831853F * 110.0F * static_cast<float>(i) / static_cast<float>(r));
    }
    return s;
  };
  // Three seconds are long enough to pass the length check, so the bad sample is the reason for
  // the refusal. One sits near the start and the other at the very end, so the scan must cover the
  // whole buffer.
  std::vector<float> with_nan = tone(3 * rate, rate);
  with_nan[17] = kNan;
  std::vector<float> with_inf = tone(3 * rate, rate);
  with_inf.back() = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> samples;
    std::uint32_t rate;
    std::string error;
  };
  // At 1000 Hz one sample is one millisecond, so 1999 samples are 1999 ms and just too short. The
  // case with rate 0 has good samples; its rate must be refused before the duration is worked out,
  // which would divide by it.
  const Case cases[] = {
      {tone(3 * rate, rate), 0, "sample_rate = 0"},
      {with_nan, rate, "muestras no finitas"},
      {with_inf, rate, "muestras no finitas"},
      {tone(1999, 1000), 1000, "audio de referencia demasiado corto: 1999 ms"},
      {{}, rate, "audio de referencia demasiado corto: 0 ms"},
  };
  for (const Case& c : cases) {
    const auto got = engine_->voice_from_audio(c.samples, c.rate);
    ASSERT_FALSE(got) << c.error;
    EXPECT_EQ(got.error(), VoiceError(Code::InvalidInput, c.error));
  }
  // The shortest reference accepted: 2000 samples at 1000 Hz are exactly 2 s.
  ASSERT_TRUE(engine_->voice_from_audio(tone(2000, 1000), 1000));

  // 45 s give the same voice as their first 30 s: the same state file, byte for byte.
  const std::vector<float> long_audio = tone(45 * rate, rate);
  const auto from_45 = engine_->voice_from_audio(long_audio, rate);
  const auto from_30 = engine_->voice_from_audio(std::span(long_audio).first(30 * rate), rate);
  ASSERT_TRUE(from_45 && from_30);
  ASSERT_TRUE(engine_->save_voice_state(*from_45, folder_ / "45.voice"));
  ASSERT_TRUE(engine_->save_voice_state(*from_30, folder_ / "30.voice"));
  const std::string state = testing::read_file(folder_ / "30.voice");
  EXPECT_EQ(testing::read_file(folder_ / "45.voice"), state);

  // That is the largest state this model has: it reads back, one byte more is refused unread.
  ASSERT_TRUE(engine_->voice_from_state(folder_ / "30.voice"));
  const auto same_size = folder_ / "same-size.voice";
  // The size is allowed, so this file gets past the size check and is refused for its content. The
  // code is ModelCorrupt in both cases; the message tells them apart.
  testing::write_file(same_size, std::string(state.size(), 'x'));
  const auto garbage = engine_->voice_from_state(same_size);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().code(), Code::ModelCorrupt);
  EXPECT_TRUE(garbage.error().detail().starts_with(same_size.string() + ": voice")) << garbage.error().detail();
  const auto larger = folder_ / "larger.voice";
  // A valid state with one byte added, so its size is what must get it refused.
  testing::write_file(larger, state + "x");
  const auto refused = engine_->voice_from_state(larger);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            VoiceError(Code::ModelCorrupt,
                       larger.string() + ": el archivo es mayor que cualquier estado de voz de este modelo"));

  const auto missing = engine_->voice_from_state(folder_ / "missing.voice");
  ASSERT_FALSE(missing);
  // A missing state file is an Io error, unlike a missing model or voices file, which gives
  // ModelMissing.
  EXPECT_EQ(missing.error().code(), Code::Io);
}

}  // namespace
}  // namespace qvtts_engine_test
}  // namespace qv::voice_engine
