// local_api/key_commands.cpp - checking, listing and forgetting resolved game API keys.
#include "local_api/key_commands.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

#include "qv/local_api/envelope.hpp"
#include "qv/log/log.hpp"
#include "qv/text/time_format.hpp"
#include "qv/text/unicode.hpp"

namespace qv::app::local_api {
namespace {

namespace api = qv::local_api;

constexpr log::Target kLog{"local_api"};
constexpr std::size_t kHashLength = 64;

bool is_hash_text(const std::string& text) {
  return text.size() == kHashLength &&
         std::ranges::all_of(text, [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

KeyCommandError internal() { return KeyCommandError{api::LocalApiError::internal()}; }

}  // namespace

json::OrderedValue error_json(const KeyCommandError& error) {
  json::OrderedValue out = json::OrderedValue::object();
  out["code"] = std::string(error.error.code());
  out["details"] = json::to_ordered(api::error_details(error.error));
  return out;
}

json::OrderedValue key_info_from(const std::string& key_sha256, const api::Resolution& resolution) {
  json::OrderedValue out = json::OrderedValue::object();
  out["key_sha256"] = key_sha256;
  out["key_prefix"] = resolution.key_prefix;
  out["game_id"] = resolution.game_id.to_string();
  out["game_name"] = resolution.name;
  out["platform"] = std::string(api::as_str(resolution.platform));
  out["resolved_at"] = text::format_rfc3339_offset(resolution.resolved_at_ms);
  out["key_expires_at"] = resolution.key_expires_at_ms ? json::OrderedValue(text::format_rfc3339_offset(*resolution.key_expires_at_ms))
                                                       : json::OrderedValue();
  return out;
}

boost::asio::awaitable<std::expected<json::OrderedValue, KeyCommandError>> local_api_check_key(
    api::KeyResolverService& keys, std::string api_key) {
  std::string trimmed(text::trim(api_key));
  auto resolved = co_await keys.resolve_key(std::move(trimmed), false);
  if (!resolved) co_return std::unexpected(KeyCommandError{std::move(resolved.error())});
  co_return key_info_from(resolved->key_sha256, resolved->resolution);
}

boost::asio::awaitable<std::expected<json::OrderedValue, KeyCommandError>> local_api_keys(
    api::KeyResolutionStore& store, async::Runtime& runtime) {
  auto read = [&store] { return store.list(); };
  auto rows = co_await runtime.run_blocking(read);
  if (!rows) {
    kLog.warn("local_api.key_cache.list_failed", {{"error", rows.error()}});
    co_return std::unexpected(internal());
  }
  std::ranges::stable_sort(*rows, std::ranges::greater{}, [](const auto& row) { return row.second.resolved_at_ms; });
  json::OrderedValue out = json::OrderedValue::array();
  for (const auto& [hash, resolution] : *rows) out.push_back(key_info_from(hash, resolution));
  co_return out;
}

boost::asio::awaitable<std::expected<json::Value, KeyCommandError>> local_api_forget_key(
    api::KeyResolutionStore& store, async::Runtime& runtime, std::string key_sha256) {
  if (!is_hash_text(key_sha256)) {
    co_return std::unexpected(KeyCommandError{api::LocalApiError::validation({{"key_sha256", "len", "64"}})});
  }
  auto remove = [&store, hash = text::to_lower(key_sha256)] { return store.remove(hash); };
  auto removed = co_await runtime.run_blocking(remove);
  if (!removed) {
    kLog.warn("local_api.key_cache.delete_failed", {{"error", removed.error()}});
    co_return std::unexpected(internal());
  }
  co_return json::Value();
}

}  // namespace qv::app::local_api
