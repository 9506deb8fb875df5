// standins/voice_standin.hpp - the voice catalogue on the cloud stand-in and the model hub that
// serves its speech pack, on 127.0.0.1.
//
// At construction the stand-in writes the synthetic Spanish pack of `demo_voice_model`
// (testing/speech_pack) and serves its files under "/m/" with byte ranges on a hub of their own;
// the cloud stand-in answers GET "/v1/voice/catalog" for a signed-in session with the catalogue
// naming those files with their SHA-256 and sizes, its ETag, and 304 to a request carrying that
// ETag. The catalogue's addresses are the deployment's CDN host; an agent reaches the hub through
// QV_VOICE_MODELS_BASE_URL, which replaces their scheme and host with `hub_base_url()`.
//
// The voice is synthetic: it has the real codec geometry (24 kHz) and makes sound, never words.
//
// Lives on: the hub runs on the FakeCloud's thread; the pack is immutable once written.
// Errors: a pack that cannot be written throws std::runtime_error with the reason.
#pragma once

#include <string>

#include "cloud_standin.hpp"
#include "qv/testing/speech_pack.hpp"

namespace qv::testing::standins {

// The demo's model: the real codec geometry, small widths, an end of speech that fires at the first
// frame it may, so each text ends in about a second of sound, and an output gain that keeps that
// sound about as loud as speech (near -21 dBFS RMS at the reader's default volume, no clipping).
[[nodiscard]] ModelOptions demo_voice_model();

class VoiceStandin {
 public:
  explicit VoiceStandin(CloudStandin& cloud);
  VoiceStandin(const VoiceStandin&) = delete;
  VoiceStandin& operator=(const VoiceStandin&) = delete;

  [[nodiscard]] std::string hub_base_url() const { return hub_.base_url(); }
  [[nodiscard]] const SpeechPack& pack() const { return pack_; }
  [[nodiscard]] const FakeCloud& hub() const { return hub_; }

 private:
  SpeechPack pack_;
  FakeCloud hub_;
};

}  // namespace qv::testing::standins
