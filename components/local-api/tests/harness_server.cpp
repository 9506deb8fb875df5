// harness_server - a local API on 127.0.0.1 with the harness, the status and the events
// WebSocket, for the harness page's browser check (ui/e2e/run_harness.mjs).
//
// Usage: qv_local_api_harness_server <harness folder> <key>
// Prints "port <n>" once listening. Every line read from standard input is one event (a JSON
// object) appended to the feed of the game that `key` opens; end of input stops the server.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "fakes.hpp"
#include "qv/async/runtime.hpp"
#include "qv/local_api/dispatcher.hpp"
#include "qv/local_api/events_ws.hpp"
#include "qv/local_api/harness.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"
#include "qv/local_api/status_handler.hpp"

namespace {

namespace la = qv::local_api;

const qv::text::Uuid kGame = la::testing::uuid("0190a000-0000-7000-8000-00000000000a");

// The harness game as the resolver answers it for the key it was started with.
la::Resolution harness_game() {
  la::Resolution r = la::testing::game_resolution(kGame, "Harness game", la::GamePlatform::Web, 1);
  r.key_id = la::testing::uuid("0190f000-0000-7000-8000-0000000000ff");
  return r;
}

class MemoryKeys final : public la::KeyResolutionStore {
 public:
  std::expected<std::optional<la::Resolution>, std::string> get(const std::string&) override { return std::nullopt; }
  std::expected<void, std::string> put(const std::string&, const la::Resolution&) override { return {}; }
  std::expected<bool, std::string> remove(const std::string&) override { return false; }
  std::expected<std::vector<std::pair<std::string, la::Resolution>>, std::string> list() override { return {}; }
};

std::shared_ptr<const la::AssetFiles> read_folder(const std::filesystem::path& folder) {
  la::AssetFiles files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace(entry.path().filename().string(), std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return std::make_shared<const la::AssetFiles>(std::move(files));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: qv_local_api_harness_server <harness folder> <key>\n";
    return 2;
  }
  qv::async::Runtime runtime({.worker_threads = 2, .blocking_threads = 2});
  auto clock = std::make_shared<qv::async::SystemClock>();
  auto configs = std::make_shared<la::testing::FakeConfigPort>();
  la::LocalApiPorts ports;
  ports.live = std::make_shared<la::testing::FakeLivePort>();
  ports.configs = configs;
  ports.sessions = std::make_shared<la::testing::FakeSessionStore>();
  ports.clock = clock;
  la::LocalApiOptions options;
  options.agent_version = "0.0.0-harness";
  options.language = "en";
  options.harness_files = read_folder(argv[1]);
  options.cloud_api_origin = "https://api.example.com";
  options.live_image_cdn_origin = "https://*.tiktokcdn.com";
  la::LocalApiState state(std::move(options), std::move(ports), {});
  la::KeyResolverService keys(std::make_shared<MemoryKeys>(),
                              std::make_shared<la::testing::FixedResolver>(harness_game(), argv[2]), clock, state.hub,
                              runtime);
  la::Dispatcher dispatcher(configs, std::make_shared<la::testing::FakeEngineStateStore>(), clock);

  la::RouteHandlers handlers;
  handlers.status = la::status_handler(state);
  handlers.events_ws = la::events_ws_handler(state, keys, dispatcher, runtime);
  handlers.harness = la::harness_page_handler(state);
  handlers.harness_asset = la::harness_asset_handler(state);
  auto bound = la::local_api_bind(state, runtime, 0, handlers);
  if (!bound) {
    std::cerr << "bind failed\n";
    return 1;
  }
  std::cout << "port " << bound->port() << std::endl;
  la::GameFeed& feed = dispatcher.game_feed_for(kGame, "Harness game")->feed();
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    feed.append(qv::json::Value::parse(line), clock->now_ms());
  }
  bound->stop();
  bound->wait();
  return 0;
}
