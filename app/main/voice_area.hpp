// main/voice_area.hpp - the voice service in the agent and its start-up tasks.
//
// `start` builds the action listeners, the UI event sink over the state's event sink and the
// voice service (data folder "<data>/voice", default settings, no runtime, runtime starts over
// the PulseAudio output, speech models fetched from the models base when one is given, else from
// the catalogue's addresses), registers the service as `VoiceService` and as the `VoicePort` that
// live profiles and the local API look up, and spawns the start-up task and, over the capture
// service's bus, the live chat bridge. `stop` (at exit, before the live profiles stop) stops and
// joins the preheat threads, shuts the runtime's actions and reader down and drops the service's
// runtime.
//
// Lives on: the shell's main thread (start-up and exit); the tasks on the runtime.
// Errors: `start` answers a text when the state is missing or the service was registered before.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "main/later_areas.hpp"

namespace qv::app::voice {
class Preheats;
class VoiceService;
}

namespace qv::app::main {

class ServiceVoice final : public StoppableArea {
 public:
  explicit ServiceVoice(std::optional<std::string> models_base = {}) : models_base_(std::move(models_base)) {}
  std::expected<void, std::string> start(StartupScope& scope) override;
  void stop() override;

 private:
  std::optional<std::string> models_base_;  // scheme and host of every model download, when set
  std::shared_ptr<voice::Preheats> preheats_;
  std::shared_ptr<voice::VoiceService> service_;
};

}  // namespace qv::app::main
