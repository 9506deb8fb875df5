// local_api/overlay_snapshot.cpp - the overlay snapshot and GET "/v1/overlays/{id}".
#include "qv/local_api/overlay_snapshot.hpp"

#include <algorithm>
#include <charconv>

#include "qv/local_api/envelope.hpp"
#include "qv/local_api/state.hpp"
#include "qv/text/time_format.hpp"
#include "overlay_routes.hpp"

namespace qv::local_api {

std::optional<json::Value> overlay_snapshot(LocalApiState& state, std::uint32_t id) {
  const std::shared_ptr<OverlaySource> source = state.overlay_source.get();
  if (!source) return std::nullopt;
  std::optional<OverlayView> view = source->get(id);
  if (!view) return std::nullopt;
  const std::int64_t now = state.ports.clock->now_ms();
  const std::uint8_t count = std::clamp<std::uint8_t>(view->count, 1, 10);
  RenderedSources rendered = state.overlay_ops->render_sources(id, view->sources, now);

  json::Value entries = json::Value::array();
  const auto board = rendered.data.find("board");
  if (board != rendered.data.end() && board->is_object()) {
    const auto top = board->find("top");
    if (top != board->end() && top->is_array()) {
      for (std::size_t i = 0; i < top->size() && i < count; ++i) entries.push_back((*top)[i]);
    }
  }
  json::Value live = {{"active", false}, {"live_id", nullptr}, {"started_at", nullptr}};
  if (const std::optional<CurrentLive> current = state.ports.live->current_live()) {
    live = {{"active", true},
            {"live_id", current->live_id.to_string()},
            {"started_at", text::format_utc_millis(current->started_at_ms)}};
  }
  json::Value params = json::Value::object();
  for (const auto& [key, value] : view->params) params[key] = value;
  return json::Value{{"accent", view->accent ? json::Value(*view->accent) : json::Value()},
                     {"count", count},
                     {"data", std::move(rendered.data)},
                     {"entries", std::move(entries)},
                     {"id", id},
                     {"kind", view->kind},
                     {"lang", view->lang},
                     {"live", std::move(live)},
                     {"now_ms", now},
                     {"overlay_api", 2},
                     {"params", std::move(params)},
                     {"pkg", view->pkg},
                     {"round", std::move(rendered.round)},
                     {"style", view->style},
                     {"title", view->title},
                     {"type", "snapshot"},
                     {"v", 2}};
}

std::optional<std::uint32_t> parse_overlay_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

std::expected<std::uint32_t, Response> overlay_id_param(const PathParams& params) {
  const auto found = params.find("id");
  const std::optional<std::uint32_t> id = found == params.end() ? std::nullopt : parse_overlay_id(found->second);
  if (id) return *id;
  Response bad;
  bad.status = 400;
  bad.headers = {{"content-type", "text/plain; charset=utf-8"}};
  bad.body = "invalid overlay id";
  return std::unexpected(std::move(bad));
}

Response overlay_not_found() { return error_response(LocalApiError::not_found({{"reason", "overlay_not_found"}})); }

Handler overlay_get_handler(LocalApiState& state) {
  return [&state](Request&, const PathParams& params) -> boost::asio::awaitable<Response> {
    std::expected<std::uint32_t, Response> id = overlay_id_param(params);
    if (!id) co_return std::move(id.error());
    std::optional<json::Value> snapshot = overlay_snapshot(state, *id);
    if (!snapshot) co_return overlay_not_found();
    co_return json_response(200, *snapshot);
  };
}

}  // namespace qv::local_api
