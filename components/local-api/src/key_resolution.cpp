// qv/local_api/key_resolution.cpp - key form, cache lookups, single flight, rate limits, cloud outcomes.
#include "qv/local_api/key_resolution.hpp"

#include <openssl/sha.h>

#include <array>

#include <fmt/format.h>

#include "qv/async/mutex.hpp"
#include "qv/async/runtime.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

// Turns an API key into the game it belongs to, going to the cloud only when local knowledge isn't
// enough. A key is checked for form and hashed; the hash then indexes the rejected list, the
// stored rows and the lookups in progress. On a miss, requests for the same hash queue on one lock
// and look in the cache again before asking. Cloud answers update the store or the rejected list,
// and refusals that concern the key or its game are also broadcast on the hub.
constexpr log::Target kLog{"local_api"};
constexpr std::string_view kKeyPrefix = "qvn_live_";
// The prefix takes 9 characters, which leaves 32 letters or digits.
constexpr std::size_t kKeyLength = 41;

bool is_ascii_alnum(char c) noexcept {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool not_expired(const Resolution& row, std::int64_t now_ms) {
  // No expiry means the key doesn't run out; a key expiring exactly now already counts as expired.
  return !row.key_expires_at_ms || now_ms < *row.key_expires_at_ms;
}

bool fresh(const Resolution& row, std::int64_t now_ms) {
  return not_expired(row, now_ms) && now_ms - row.resolved_at_ms < kKeyFreshMs;
}

// A row that may stand in for a cloud that cannot be reached.
bool serves_offline(const Resolution& row, std::int64_t now_ms) {
  return not_expired(row, now_ms) && now_ms - row.resolved_at_ms < kKeyStaleMaxAgeMs;
}

// Removes the lookup's lock from the table when the lookup ends, unless a newer lookup put its own.
class InFlightRelease {
 public:
  InFlightRelease(std::mutex& mutex, std::map<std::string, std::shared_ptr<async::Mutex>>& table, std::string hash,
                  std::shared_ptr<async::Mutex> mine)
      : mutex_(mutex), table_(table), hash_(std::move(hash)), mine_(std::move(mine)) {}
  // A copy would release the same table entry twice.
  InFlightRelease(const InFlightRelease&) = delete;
  InFlightRelease& operator=(const InFlightRelease&) = delete;
  ~InFlightRelease() {
    std::lock_guard lock(mutex_);
    const auto found = table_.find(hash_);
    if (found != table_.end() && found->second == mine_) table_.erase(found);
  }

 private:
  std::mutex& mutex_;
  std::map<std::string, std::shared_ptr<async::Mutex>>& table_;
  std::string hash_;
  std::shared_ptr<async::Mutex> mine_;
};

}  // namespace

// An empty header value is returned as an empty key, so resolve_key reports a format error, not a
// missing key.
std::optional<std::string> api_key_header(const Request& request) {
  const std::string* value = request.header("x-api-key");
  if (value == nullptr || !is_visible_header_text(*value)) return std::nullopt;
  return *value;
}

bool foreign_origin(const Request& request, std::uint16_t port) {
  const std::string* origin = request.header("origin");
  if (origin == nullptr || !is_visible_header_text(*origin)) return false;
  // The comparison is exact and includes the port, so a page on the same host but another port is
  // foreign.
  return *origin != fmt::format("http://127.0.0.1:{}", port) && *origin != fmt::format("http://localhost:{}", port);
}

bool is_key_format(std::string_view key) noexcept {
  return key.size() == kKeyLength && key.starts_with(kKeyPrefix) &&
         std::ranges::all_of(key.substr(kKeyPrefix.size()), is_ascii_alnum);
}

std::string key_sha256_hex(std::string_view key) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data());
  std::string out;
  out.reserve(digest.size() * 2);
  // Two padded lowercase digits per byte, so 0x0a is written 0a and the result is always 64
  // characters.
  for (const unsigned char byte : digest) fmt::format_to(std::back_inserter(out), "{:02x}", byte);
  return out;
}

KeyResolverService::KeyResolverService(std::shared_ptr<KeyResolutionStore> store,
                                       std::shared_ptr<KeyResolver> resolver, std::shared_ptr<async::Clock> clock,
                                       async::BroadcastSender<HubMessage> hub, async::Runtime& runtime)
    : store_(std::move(store)), resolver_(std::move(resolver)), clock_(std::move(clock)), hub_(std::move(hub)),
      runtime_(runtime) {}

KeyResolverService::~KeyResolverService() = default;

void KeyResolverService::clear_rejected() {
  std::lock_guard lock(rejected_mutex_);
  rejected_.clear();
}

std::expected<ResolvedKey, LocalApiError> KeyResolverService::refuse(const std::string& hash,
                                                                     KeyInvalidReason reason) {
  LocalApiError error = LocalApiError::key_invalid(reason);
  // These reasons are verdicts on the key or its game, so holders of the hash are told. Format
  // errors and offline refusals say nothing lasting and are not broadcast.
  if (reason == KeyInvalidReason::KeyUnknown || reason == KeyInvalidReason::GameInactive ||
      reason == KeyInvalidReason::GameNotVisible) {
    hub_.send(hub::KeyRevoked{hash, error_object(error)});
  }
  return std::unexpected(std::move(error));
}

boost::asio::awaitable<std::optional<Resolution>> KeyResolverService::read_row(const std::string& hash) {
  // Capturing hash by reference works because this coroutine waits for the read to finish.
  auto read = [this, &hash] { return store_->get(hash); };
  auto row = co_await runtime_.run_blocking(read);
  if (!row) {
    kLog.warn("local_api.key_cache.get_failed", {{"error", row.error()}});
    // A failed read is treated as no row, so the lookup goes on as a miss.
    co_return std::nullopt;
  }
  co_return std::move(*row);
}

boost::asio::awaitable<KeyResolverService::Cached> KeyResolverService::cache_lookup(const std::string& hash) {
  {
    std::lock_guard lock(rejected_mutex_);
    const std::int64_t now = clock_->mono_ms();
    // Old rejections are purged on each lookup, before the check. Their deadlines use the
    // monotonic clock, so changes to the wall clock don't stretch them.
    std::erase_if(rejected_, [now](const auto& entry) { return entry.second <= now; });
    if (rejected_.contains(hash)) co_return Cached{Lookup::Rejected, std::nullopt};
  }
  std::optional<Resolution> row = co_await read_row(hash);
  const bool hit = row && fresh(*row, clock_->now_ms());
  // A miss still carries the row that was found, because ask_cloud may fall back on it.
  co_return Cached{hit ? Lookup::Hit : Lookup::Miss, std::move(row)};
}

// Foreign and other requests have separate time slots, so a foreign page can't use up the
// allowance of local callers. A refused attempt doesn't move the time, so retrying doesn't extend
// the wait.
bool KeyResolverService::permit_lookup(bool foreign) {
  std::lock_guard lock(limiter_mutex_);
  std::optional<std::int64_t>& last = foreign ? last_foreign_lookup_ms_ : last_lookup_ms_;
  const std::int64_t now = clock_->mono_ms();
  if (last && now - *last < kKeyLookupSpacingMs) return false;
  last = now;
  return true;
}

boost::asio::awaitable<std::expected<ResolvedKey, LocalApiError>> KeyResolverService::resolve_request_key(
    const Request& request, std::uint16_t port) {
  co_return co_await resolve_key(api_key_header(request), foreign_origin(request, port));
}

boost::asio::awaitable<std::expected<ResolvedKey, LocalApiError>> KeyResolverService::resolve_key(
    std::optional<std::string> key, bool foreign) {
  if (!key) co_return std::unexpected(LocalApiError::key_invalid(KeyInvalidReason::KeyMissing));
  if (!is_key_format(*key)) co_return std::unexpected(LocalApiError::key_invalid(KeyInvalidReason::KeyFormat));
  const std::string hash = key_sha256_hex(*key);
  Cached first = co_await cache_lookup(hash);
  if (first.lookup == Lookup::Rejected) co_return refuse(hash, KeyInvalidReason::KeyUnknown);
  // A fresh row answers at once, without the in-flight lock.
  if (first.lookup == Lookup::Hit) co_return ResolvedKey{hash, std::move(*first.row)};

  std::shared_ptr<async::Mutex> flight;
  {
    std::lock_guard lock(in_flight_mutex_);
    // The first request for a hash creates the lock and later ones share it. The table mutex is
    // held only for this step, not across the wait below.
    auto& slot = in_flight_[hash];
    if (!slot) slot = std::make_shared<async::Mutex>();
    flight = slot;
  }
  // Declared before the guard, so on exit the guard unlocks first and the table entry is removed
  // afterwards.
  const InFlightRelease release(in_flight_mutex_, in_flight_, hash, flight);
  async::MutexGuard guard = co_await flight->lock();
  co_return co_await ask_cloud(*key, hash, foreign);
}

boost::asio::awaitable<std::expected<ResolvedKey, LocalApiError>> KeyResolverService::ask_cloud(
    const std::string& key, const std::string& hash, bool foreign) {
  // Another request may have finished while this one waited. With three requests for one new key,
  // the first asks the cloud and the others normally find its fresh row or its rejection here.
  Cached again = co_await cache_lookup(hash);
  if (again.lookup == Lookup::Rejected) co_return refuse(hash, KeyInvalidReason::KeyUnknown);
  if (again.lookup == Lookup::Hit) co_return ResolvedKey{hash, std::move(*again.row)};
  const std::optional<Resolution>& stale = again.row;
  // Only a key with no stored row is subject to the spacing; refreshing a known key neither needs
  // nor uses a permit.
  if (!stale && !permit_lookup(foreign)) {
    kLog.info("local_api.key.rate_limited", {{"key_sha256", hash}});
    co_return refuse(hash, KeyInvalidReason::UnresolvedOffline);
  }

  auto resolved = co_await resolver_->resolve(key);
  if (resolved) {
    // Stamped with the local wall clock, against which fresh() and serves_offline() measure age.
    resolved->resolved_at_ms = clock_->now_ms();
    auto write = [this, &hash, &resolved] { return store_->put(hash, *resolved); };
    if (auto put = co_await runtime_.run_blocking(write); !put) {
      // A failed write doesn't fail the request; without the new row, a later one may have to ask
      // again.
      kLog.warn("local_api.key_cache.put_failed", {{"error", put.error()}});
    }
    kLog.info("local_api.key.resolved",
              {{"game_id", resolved->game_id.to_string()}, {"key_prefix", resolved->key_prefix}});
    co_return ResolvedKey{hash, std::move(*resolved)};
  }

  KeyInvalidReason reason = KeyInvalidReason::UnresolvedOffline;
  // The first three cases are final answers and go on to delete the stored row. The last two
  // return here and keep it, since they don't show that the key is bad.
  switch (resolved.error()) {
    case ResolveError::UnknownKey: reason = KeyInvalidReason::KeyUnknown; break;
    case ResolveError::GameInactive: reason = KeyInvalidReason::GameInactive; break;
    case ResolveError::GameNotVisible: reason = KeyInvalidReason::GameNotVisible; break;
    case ResolveError::Unavailable:
      // The old row serves only while the key hasn't expired and the row is under the stale age
      // limit.
      if (stale && serves_offline(*stale, clock_->now_ms())) co_return ResolvedKey{hash, *stale};
      co_return refuse(hash, KeyInvalidReason::UnresolvedOffline);
    case ResolveError::SignedOut: co_return refuse(hash, KeyInvalidReason::UnresolvedOffline);
  }
  auto remove = [this, &hash] { return store_->remove(hash); };
  if (auto removed = co_await runtime_.run_blocking(remove); !removed) {
    kLog.warn("local_api.key_cache.delete_failed", {{"error", removed.error()}});
  }
  // Only an unknown key is remembered as rejected. A key refused for an inactive or hidden game
  // can be asked about again, subject to the spacing once its row is gone.
  if (reason == KeyInvalidReason::KeyUnknown) {
    std::lock_guard lock(rejected_mutex_);
    rejected_[hash] = clock_->mono_ms() + kKeyRejectedMs;
  }
  kLog.info("local_api.key.rejected", {{"key_sha256", hash}, {"reason", as_str(reason)}});
  co_return refuse(hash, reason);
}

}  // namespace qv::local_api
