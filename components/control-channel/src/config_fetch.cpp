// control_channel/src/config_fetch.cpp - one conditional configuration request and its outcome.
#include "qv/control_channel/config_fetch.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "qv/json/parse_value.hpp"

namespace qv::control_channel {
namespace {

bool is_plain_header(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) { return c == '\t' || (c >= 0x20 && c <= 0x7E); });
}

std::uint32_t version_of(const json::Value& body) {
  if (!body.is_object()) return 0;
  const auto found = body.find("config_version");
  if (found == body.end() || !found->is_number_integer()) return 0;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    return value <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(value) : 0;
  }
  const auto value = found->get<std::int64_t>();
  return value >= 0 && value <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(value) : 0;
}

}  // namespace

boost::asio::awaitable<FetchOutcome> fetch_game_config(const ControlApi& api, TokenSource& tokens, text::Uuid game_id,
                                                      std::optional<std::string> etag) {
  std::expected<std::string, SessionError> token = co_await tokens.access_token();
  if (!token) co_return FetchFailed{token.error().display()};
  ApiRequest request{"GET", "/v1/agent/games/" + game_id.to_string() + "/config", std::move(*token), std::nullopt,
                     {}, std::nullopt};
  if (etag) request.headers.emplace_back("If-None-Match", *etag);
  std::expected<ApiResponse, ControlApiError> answer = co_await api.send_checked(std::move(request));
  if (!answer) co_return FetchFailed{answer.error().display()};
  if (answer->status == 304) co_return FetchNotModified{};
  auto parsed = json::parse_value(answer->body);
  if (!parsed) co_return FetchFailed{"respuesta no reconocida: cuerpo JSON inválido"};
  json::Value& body = *parsed;
  FetchFresh fresh;
  const std::optional<std::string> tag = answer->header("etag");
  if (tag && is_plain_header(*tag)) fresh.etag = *tag;
  fresh.config_version = version_of(body);
  const auto is_default = body.is_object() ? body.find("is_default") : body.end();
  fresh.is_default = body.is_object() && is_default != body.end() && is_default->is_boolean() && is_default->get<bool>();
  fresh.document = std::move(body);
  co_return fresh;
}

}  // namespace qv::control_channel
