// tests/voices/cloned_voice_fixture.hpp - a cloned voice folder written the way the agent writes one.
#pragma once

#include "qv/testing/temp_folder.hpp"
#include "qv/voice_runtime/voices/voice_files.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace qv::voice_runtime::test {

// Puts a signed cloned voice on disk for the tests. The ClonedVoice constructor writes the two
// files its profile names with put_file, then has write_voice_profile record and sign the folder,
// so a test starts from a voice that verifies. slurp reads a file back byte for byte.
inline void put_file(const std::filesystem::path& path, std::string_view bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline voice_core::VoiceProfile cloned_profile(std::string id = "mi-voz") {
  voice_core::ClonedSource source;
  source.reference_wav = "ref.wav";
  source.state_files = {{voice_core::Lang::Es, "es.state"}};
  // Tests look for 0.05 and 7 in the written profile, as "cer" and "corpus_version".
  source.consent = {"doy mi permiso", "ph", "nh", "doy mi permiso", 0.05F, 1700000000000, "asr.base", "ad",
                    "Ana", 7};
  voice_core::VoiceProfile profile;
  profile.id = std::move(id);
  profile.name = "Mi voz";
  profile.kind = voice_core::VoiceKind::Cloned;
  profile.lang = voice_core::Lang::Es;
  profile.created_at_ms = 1700000000000;
  profile.source = source;
  return profile;
}

// A voices folder holding one signed cloned voice recorded from the microphone "USB".
struct ClonedVoice {
  // Members initialise in this order: the store needs root, and folder needs both root and
  // profile.id.
  testing::TempFolder root{"qv-voices-"};
  VoiceStore store = VoiceStore::open(root / "voices");
  voice_core::VoiceProfile profile = cloned_profile();
  std::filesystem::path folder = root / "voices" / profile.id;

  ClonedVoice() {
    // Both files must exist before the write, which fails when a covered file cannot be hashed.
    put_file(folder / "ref.wav", "RIFF-reference");
    put_file(folder / "es.state", "state-bytes");
    auto written = write_voice_profile(store, profile, MicCapture{"USB"});
    EXPECT_TRUE(written.has_value()) << written.error().display();
  }
};

}  // namespace qv::voice_runtime::test
