// local_api/key_commands.hpp - the UI's commands over the game API keys the agent has resolved.
//
// `local_api_check_key` trims Unicode white space from both ends of the key and resolves it like
// any game would (same caches, cloud lookups, rate limit of non-foreign callers, refusals): it
// answers the key's `KeyInfo` or {"code": "LOCAL_KEY_INVALID", "details": {"reason"}}.
// `local_api_keys` lists every stored resolution as `KeyInfo`, newest `resolved_at` first (equal
// times keep the store's order), expired and old rows included. `local_api_forget_key` takes 64
// hexadecimal digits of either case, lower-cases them (stored hashes are lower case, so the row
// named is the row removed) and deletes that row; a hash with no row succeeds too. Store failures
// are logged WARN "local_api.key_cache.list_failed" / "local_api.key_cache.delete_failed" {error}
// and answer "COMMON_INTERNAL" with empty details.
//
// `KeyInfo`: {"key_sha256", "key_prefix", "game_id", "game_name", "platform", "resolved_at",
// "key_expires_at"} in this order, times as RFC 3339 UTC with "+00:00" (null: no expiry).
//
// Lives on: the runtime; the store's calls run on its blocking pool.
// Errors: `KeyCommandError`, written as {"code", "details"}.
#pragma once

#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/json/value.hpp"
#include "qv/local_api/error.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/local_api/ports.hpp"

namespace qv::app::local_api {

struct KeyCommandError {
  qv::local_api::LocalApiError error;
};

// {"code": <the error's code>, "details": <its details>}.
[[nodiscard]] json::OrderedValue error_json(const KeyCommandError& error);

[[nodiscard]] json::OrderedValue key_info_from(const std::string& key_sha256,
                                               const qv::local_api::Resolution& resolution);

[[nodiscard]] boost::asio::awaitable<std::expected<json::OrderedValue, KeyCommandError>> local_api_check_key(
    qv::local_api::KeyResolverService& keys, std::string api_key);

[[nodiscard]] boost::asio::awaitable<std::expected<json::OrderedValue, KeyCommandError>> local_api_keys(
    qv::local_api::KeyResolutionStore& store, async::Runtime& runtime);

[[nodiscard]] boost::asio::awaitable<std::expected<json::Value, KeyCommandError>> local_api_forget_key(
    qv::local_api::KeyResolutionStore& store, async::Runtime& runtime, std::string key_sha256);

}  // namespace qv::app::local_api
