// overlay_server - a local API on 127.0.0.1 with the overlay routes, for the overlay page's
// browser checks (ui/e2e/run_overlay.mjs).
//
// Usage: qv_local_api_overlay_server <overlay web folder> <generated folder> <overlay CDN host>
// The generated folder is the overlay package's build output: manifest.json and img/*.webp.
// Prints "port <n>" once listening. Each line read from standard input is one JSON command:
//   {"put": [overlay, ...]}  the overlay list (fields of OverlayView; `sources` and `params` objects)
//   {"event": tree}          one live event's tree, applied to every overlay's sources
//   {"ws": false|true}       refuse (503) or accept overlay WebSocket upgrades
// End of input stops the server.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>

#include "fakes.hpp"
#include "qv/async/runtime.hpp"
#include "qv/local_api/asset_files.hpp"
#include "qv/local_api/overlay_ops.hpp"
#include "qv/local_api/overlay_snapshot.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"

namespace {

namespace la = qv::local_api;

// Serves overlays from a list that another process controls through standard input. main() loads
// the page files into one table, binds the routes, and then applies commands one at a time on its
// own thread while the runtime's threads answer requests. The two sides share this locked list,
// the state and the ws_open flag. Everything the handlers refer to is local to main(), so the
// server is stopped and waited for before main() returns.
class ListedOverlays final : public la::OverlaySource {
 public:
  std::optional<la::OverlayView> get(std::uint32_t id) const override {
    const std::lock_guard lock(mutex_);
    for (const la::OverlayView& view : views_) {
      if (view.id == id) return view;
    }
    return std::nullopt;
  }
  std::vector<la::OverlayView> list() const override {
    const std::lock_guard lock(mutex_);
    return views_;
  }
  void put(std::vector<la::OverlayView> views) {
    const std::lock_guard lock(mutex_);
    views_ = std::move(views);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<la::OverlayView> views_;
};

// A value that is not an object gives an empty map, so a wrong type here counts as nothing set.
la::JsonMap object_map(const qv::json::Value& value) {
  la::JsonMap out;
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) out.emplace(key, item);
  }
  return out;
}

// Fields left out take defaults, so a command need name only what its check depends on. A field
// read through value() that is present with the wrong type throws instead of falling back.
la::OverlayView read_view(const qv::json::Value& in) {
  la::OverlayView view;
  view.id = in.value("id", 0U);
  view.kind = in.value("kind", std::string());
  view.style = in.value("style", std::string());
  view.title = in.value("title", std::string());
  view.count = static_cast<std::uint8_t>(in.value("count", 5U));
  // A null accent is a normal input and leaves the field unset, hence the extra type check.
  if (in.contains("accent") && in["accent"].is_string()) view.accent = in["accent"].get<std::string>();
  view.lang = in.value("lang", std::string("es"));
  if (in.contains("params")) view.params = object_map(in["params"]);
  view.pkg = in.contains("pkg") ? in["pkg"]
                                : qv::json::Value{{"channel", "stable"}, {"source", "embedded"}, {"version", "1.2.2"}};
  if (in.contains("sources")) view.sources = object_map(in["sources"]);
  return view;
}

void read_tree(la::AssetFiles& files, const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.emplace(std::filesystem::relative(entry.path(), folder).generic_string(),
                  std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: qv_local_api_overlay_server <overlay web folder> <generated folder> <overlay CDN host>\n";
    return 2;
  }
  la::AssetFiles files;
  read_tree(files, argv[1]);
  const std::filesystem::path generated = argv[2];
  {
    std::ifstream in(generated / "manifest.json", std::ios::binary);
    // Replaces any manifest that came from the web folder, so the generated one wins.
    files.insert_or_assign("manifest.json", std::string(std::istreambuf_iterator<char>(in), {}));
  }
  // Read into a table of their own because read_tree() drops the folder name: x.webp must get its
  // "img/" prefix back before it joins the others.
  la::AssetFiles images;
  read_tree(images, generated / "img");
  for (auto& [name, bytes] : images) files.insert_or_assign("img/" + name, std::move(bytes));
  qv::async::Runtime runtime({.worker_threads = 2, .blocking_threads = 2});
  auto clock = std::make_shared<qv::async::SystemClock>();
  auto live = std::make_shared<la::testing::FakeLivePort>();
  // A live is set from the start, so pages show an active one without any command.
  live->set(la::CurrentLive{.live_id = la::testing::uuid("0190a000-0000-7000-8000-0000000000aa"),
                            .started_at_ms = clock->now_ms(),
                            .room_id = "1",
                            .unique_id = "host",
                            .observer = false});
  la::LocalApiOptions options;
  options.agent_version = "0.0.0-overlay";
  options.language = "en";
  options.overlay_cdn_origin = std::string("https://") + argv[3];
  options.overlay_files = std::make_shared<const la::AssetFiles>(std::move(files));
  la::LocalApiState state(std::move(options),
                          la::testing::served_ports(live, std::make_shared<la::testing::FakeConfigPort>(), clock), {});
  auto overlays = std::make_shared<ListedOverlays>();
  la::set_overlay_source(state, overlays);

  // Atomic because the input loop writes it while handlers read it on the runtime's threads.
  std::atomic<bool> ws_open{true};
  la::RouteHandlers handlers;
  handlers.overlay_snapshot = la::overlay_get_handler(state);
  handlers.overlay_page = la::overlay_page_handler(state);
  handlers.overlay_asset = la::overlay_asset_handler(state);
  const la::Handler ws = la::overlay_ws_handler(state);
  // Captures ws and ws_open by reference, so both must outlive the server. The flag is read once
  // per upgrade: turning it off refuses new sockets but does not close those already open.
  handlers.overlay_ws = [&ws, &ws_open](la::Request& request,
                                       const la::PathParams& params) -> boost::asio::awaitable<la::Response> {
    if (!ws_open.load()) {
      la::Response refused;
      refused.status = 503;
      co_return refused;
    }
    co_return co_await ws(request, params);
  };
  auto bound = la::local_api_bind(state, runtime, 0, handlers);
  if (!bound) {
    std::cerr << "bind failed\n";
    return 1;
  }
  // std::endl flushes, which a parent process reading through a pipe needs in order to see the
  // port at once.
  std::cout << "port " << bound->port() << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    if (line.empty()) continue;
    const qv::json::Value command = qv::json::Value::parse(line);
    if (command.contains("put")) {
      std::vector<la::OverlayView> views;
      for (const qv::json::Value& item : command["put"]) views.push_back(read_view(item));
      overlays->put(std::move(views));
      // Must follow put(), since the sync works from the list as it stands at that moment.
      la::sync_overlays(state);
    } else if (command.contains("event")) {
      la::apply_live_event(state, command["event"]);
    } else if (command.contains("ws")) {
      ws_open.store(command["ws"].get<bool>());
    }
    // Sent only after the command has been applied, so the sender can wait for it before checking
    // the page.
    std::cout << "ok" << std::endl;
  }
  bound->stop();
  bound->wait();
  return 0;
}
