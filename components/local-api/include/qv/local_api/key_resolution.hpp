// qv/local_api/key_resolution.hpp - turning a game API key into its game, or into why it is refused.
//
// `resolve_key` checks the key's form ("qvn_live_" and 32 ASCII letters or digits), then answers
// from the stored row of its SHA-256 while that row is younger than 300 s and the key has not
// expired; otherwise it asks the cloud, one lookup per key at a time (a request that waited
// behind another one's lookup finds its result), stores every resolution and deletes the row of
// a key the cloud refuses. A key the cloud calls invalid is refused at once for 300 s. Keys with
// no row reach the cloud at most once a second per bucket (foreign origins, everyone else). When
// the cloud cannot be reached a stale row still serves, but only while a user is signed in, for 7
// days after its confirmation and while the key has not expired: a key revoked in the cloud must
// not keep working for ever offline. Refusals that concern the key itself are announced on the hub.
// The raw key is never stored or logged, only its hash.
//
// Lives on: any thread; the store's calls run on the runtime's blocking pool.
// Errors: qv::local_api::LocalApiError (key invalid with its reason).
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "qv/async/broadcast.hpp"
#include "qv/async/clock.hpp"
#include "qv/local_api/error.hpp"
#include "qv/local_api/http.hpp"
#include "qv/local_api/ports.hpp"
#include "qv/local_api/state.hpp"

namespace qv::async {
class Mutex;
class Runtime;
}  // namespace qv::async

namespace qv::local_api {

inline constexpr std::int64_t kKeyFreshMs = 300'000;
inline constexpr std::int64_t kKeyRejectedMs = 300'000;
inline constexpr std::int64_t kKeyLookupSpacingMs = 1'000;
inline constexpr std::int64_t kKeyStaleMaxAgeMs = 7LL * 24 * 60 * 60 * 1000;

// The first "x-api-key" value when its bytes are tab or 32..126; none otherwise.
[[nodiscard]] std::optional<std::string> api_key_header(const Request& request);
// True when an Origin is present, passes the same byte test and is neither of this server's origins.
[[nodiscard]] bool foreign_origin(const Request& request, std::uint16_t port);
[[nodiscard]] bool is_key_format(std::string_view key) noexcept;
// 64 lower-case hex digits.
[[nodiscard]] std::string key_sha256_hex(std::string_view key);

struct ResolvedKey {
  std::string key_sha256;
  Resolution resolution;
};

class KeyResolverService {
 public:
  KeyResolverService(std::shared_ptr<KeyResolutionStore> store, std::shared_ptr<KeyResolver> resolver,
                     std::shared_ptr<async::Clock> clock, async::BroadcastSender<HubMessage> hub,
                     async::Runtime& runtime);
  ~KeyResolverService();

  [[nodiscard]] boost::asio::awaitable<std::expected<ResolvedKey, LocalApiError>> resolve_key(
      std::optional<std::string> key, bool foreign);
  // The key check of an endpoint of the server on `port`: `resolve_key` with the request's
  // "x-api-key", foreign when its Origin is (`api_key_header`, `foreign_origin`).
  [[nodiscard]] boost::asio::awaitable<std::expected<ResolvedKey, LocalApiError>> resolve_request_key(
      const Request& request, std::uint16_t port);

  // Forgets the keys refused as invalid (the key-cache reset).
  void clear_rejected();

 private:
  enum class Lookup : std::uint8_t { Rejected, Hit, Miss };
  struct Cached {
    Lookup lookup = Lookup::Miss;
    std::optional<Resolution> row;
  };
  [[nodiscard]] boost::asio::awaitable<Cached> cache_lookup(const std::string& hash);
  [[nodiscard]] boost::asio::awaitable<std::optional<Resolution>> read_row(const std::string& hash);
  [[nodiscard]] boost::asio::awaitable<std::expected<ResolvedKey, LocalApiError>> ask_cloud(const std::string& key,
                                                                                             const std::string& hash,
                                                                                             bool foreign);
  [[nodiscard]] bool permit_lookup(bool foreign);
  [[nodiscard]] std::expected<ResolvedKey, LocalApiError> refuse(const std::string& hash, KeyInvalidReason reason);

  const std::shared_ptr<KeyResolutionStore> store_;
  const std::shared_ptr<KeyResolver> resolver_;
  const std::shared_ptr<async::Clock> clock_;
  async::BroadcastSender<HubMessage> hub_;
  async::Runtime& runtime_;

  std::mutex rejected_mutex_;  // guards one purge-and-find or one insert
  std::map<std::string, std::int64_t> rejected_;  // key hash -> expiry, monotonic ms
  std::mutex in_flight_mutex_;  // guards one take or removal of a lookup's lock
  std::map<std::string, std::shared_ptr<async::Mutex>> in_flight_;
  std::mutex limiter_mutex_;  // guards the two instants
  std::optional<std::int64_t> last_foreign_lookup_ms_;
  std::optional<std::int64_t> last_lookup_ms_;
};

}  // namespace qv::local_api
