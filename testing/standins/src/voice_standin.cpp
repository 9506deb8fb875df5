// standins/voice_standin.cpp - the speech pack's catalogue route and its model hub.
#include "voice_standin.hpp"

#include <stdexcept>

namespace qv::testing::standins {
namespace {

SpeechPack written_pack() {
  std::expected<SpeechPack, std::string> pack = SpeechPack::make(demo_voice_model());
  if (!pack) throw std::runtime_error("speech pack: " + pack.error());
  return std::move(*pack);
}

}  // namespace

ModelOptions demo_voice_model() {
  ModelOptions model = geometry_model();
  model.eos_bias = 20.0F;
  model.output_gain = 0.2F;
  return model;
}

VoiceStandin::VoiceStandin(CloudStandin& cloud) : pack_(written_pack()) {
  pack_.serve_files(hub_);
  cloud
      .on_signed_in("GET", "/v1/voice/catalog",
                    [catalog = pack_.catalog()](const RecordedRequest& request) {
                      // The catalogue was copied into the handler at registration and stays the
                      // same, so one fixed tag is enough.
                      if (request.header("If-None-Match") == SpeechPack::kCatalogEtag) return ComputedReply{304, {}};
                      return ComputedReply{200, catalog};
                    })
      .header("ETag", std::string(SpeechPack::kCatalogEtag));
}

}  // namespace qv::testing::standins
