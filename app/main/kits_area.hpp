// main/kits_area.hpp - the "kits" step: the kit service, its index in the local API, its load.
//
// In this order: the kit download client (a failure is "kits.init_failed" and the agent runs on
// without kits, their commands answering "COMMON_INTERNAL"); the busy set and the empty web-kit
// index; with the local API's state registered, the index as its kit-files source and its
// current port for `kits_open_game`; the service in the managed state ("KitService"); the task
// that loads the recorded kits into the index.
//
// Lives on: the shell's main thread (start-up); the service and its task on the runtime.
// Errors: `start` answers a text (no session service, no download client, a second service).
#pragma once

#include <string>

#include "main/later_areas.hpp"

namespace qv::app::main {

// Where kits come from and the key that signs them.
struct KitSource {
  std::string kits_prefix;  // "https://<cdn_host>/kits/", or a loopback stand-in's
  std::string public_key;   // minisign public-key file text
};

class ServiceKits final : public AreaStart {
 public:
  explicit ServiceKits(KitSource source) : source_(std::move(source)) {}
  std::expected<void, std::string> start(StartupScope& scope) override;

 private:
  KitSource source_;
};

}  // namespace qv::app::main
