// tests/fakes/runtime_fixture.hpp - a started runtime over a test data folder: a catalogue whose
// Spanish fast pack is on disk and verified, fake engines, fake outputs and a recording sink.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "../catalog/fixture_catalog.hpp"
#include "../voices/cloned_voice_fixture.hpp"
#include "fake_engine.hpp"
#include "fake_output.hpp"
#include "qv/testing/temp_folder.hpp"
#include "qv/voice_core/deployment.hpp"
#include "qv/voice_engine/model_files.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "recording_sink.hpp"

namespace qv::voice_runtime::fakes {

// The fixture catalogue with its files on the deployment's CDN, so the runtime's own rules accept it.
inline std::string runtime_catalog() {
  std::string text(test::kFixtureCatalog);
  const std::string from = "cdn.example.org";
  const std::string to(voice_core::deployment().cdn_host);
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Writes catalog.json and the verified Spanish fast pack below `root`.
inline void install_spanish_pack(const std::filesystem::path& root) {
  test::put_file(root / "catalog.json", runtime_catalog());
  const auto models = root / "models";
  std::filesystem::create_directories(models);
  test::put_file(models / "es-fast.gguf", std::string(1000, 'm'));
  test::put_file(models / "es-fast-voices.bin", std::string(2000, 'v'));
  (void)voice_engine::write_stamp(models / "es-fast.gguf", std::string(64, 'a'));
  (void)voice_engine::write_stamp(models / "es-fast-voices.bin", std::string(64, 'b'));
}

struct RuntimeFixture {
  ::qv::testing::TempFolder root{"qv-runtime-"};
  std::shared_ptr<FakeFactory> engines = std::make_shared<FakeFactory>();
  std::shared_ptr<OutputLog> reader_log = std::make_shared<OutputLog>();
  std::shared_ptr<OutputLog> actions_log = std::make_shared<OutputLog>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  async::Clock* clock = nullptr;
  ThreadSpawner spawner;

  RuntimeConfig config() const {
    RuntimeConfig c;
    c.root = root.path();
    c.volume = 0.9F;
    return c;
  }

  std::expected<std::shared_ptr<VoiceRuntime>, voice_core::VoiceError> start(RuntimeConfig c) {
    RuntimeServices services;
    services.reader_output = fake_output_factory(reader_log);
    services.actions_output = fake_output_factory(actions_log);
    services.engine_factory = engines;
    services.clock = clock;
    services.spawner = spawner;
    return start_runtime(std::move(c), sink, std::move(services));
  }
  std::shared_ptr<VoiceRuntime> start() { return start(config()).value(); }
};

}  // namespace qv::voice_runtime::fakes
