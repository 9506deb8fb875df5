// Tests of key resolution: the key's form, the cache and its ages, single flight, the rate-limit
// buckets, every cloud outcome, the offline fallback and the notices on the hub.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>

#include "fakes.hpp"
#include "qv/async/block_on.hpp"
#include "qv/async/notify.hpp"
#include "qv/async/runtime.hpp"
#include "qv/async/virtual_clock.hpp"
#include "qv/local_api/envelope.hpp"
#include "qv/local_api/key_resolution.hpp"
#include "qv/log/capture_sink.hpp"

namespace qv::local_api {
namespace key_resolution_test {
namespace {

using testing::uuid;

// Drives the key resolver service with a row store in memory, a scripted cloud and a clock that
// the tests move by hand, so ages and limits can be checked to the millisecond. The fixture's
// resolve() runs the service's coroutine to its end on a real runtime and hands back the result.
// Tests set up rows and outcomes first, call resolve(), and then look at the counters of both
// fakes to see which layer answered. Notices arrive through a hub receiver that notices() drains.
// Rows, refusals and rate limits carry over between calls within a test, so loops over cases reset
// them or move the clock.
constexpr std::int64_t kStartMs = 1'714'557'600'000;
// 41 characters: the 9 of the qvn_live_ prefix, then 26 letters and 6 digits.
const std::string kKey = "qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
// Differs from kKey in letter case alone, so it is well formed too but hashes to another value and
// has no row in common with it.
const std::string kOtherKey = "qvn_live_abcdefghijklmnopqrstuvwxyz012345";

// Rows in memory; counts the calls and lets a test wait for a number of reads.
class MemoryStore final : public KeyResolutionStore {
 public:
  std::expected<std::optional<Resolution>, std::string> get(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    // Counted before the failure check, so a read that fails still counts and still wakes a
    // waiting test.
    ++gets;
    read_.notify_all();
    if (fail) return std::unexpected(std::string("database is locked"));
    const auto found = rows.find(hash);
    if (found == rows.end()) return std::optional<Resolution>();
    return std::optional<Resolution>(found->second);
  }
  std::expected<void, std::string> put(const std::string& hash, const Resolution& resolution) override {
    std::lock_guard lock(mutex_);
    ++puts;
    rows[hash] = resolution;
    return {};
  }
  std::expected<bool, std::string> remove(const std::string& hash) override {
    std::lock_guard lock(mutex_);
    ++removes;
    return rows.erase(hash) != 0;
  }
  std::expected<std::vector<std::pair<std::string, Resolution>>, std::string> list() override { return {}; }

  // The count is cumulative over the whole test, so callers add to the value they saw before. The
  // predicate makes it return at once when the reads have already happened.
  void wait_for_gets(int count) {
    std::unique_lock lock(mutex_);
    read_.wait(lock, [&] { return gets >= count; });
  }

  // Guards the fields while service threads call in. The tests touch rows and counters directly,
  // without the lock, so they do that only between calls of resolve().
  std::mutex mutex_;
  std::condition_variable read_;
  std::map<std::string, Resolution> rows;
  int gets = 0;
  int puts = 0;
  int removes = 0;
  bool fail = false;
};

// Answers the scripted outcomes in order (the last one again when they run out); with `gated`,
// each call waits until the test opens the gate.
class ScriptedResolver final : public KeyResolver {
 public:
  boost::asio::awaitable<std::expected<Resolution, ResolveError>> resolve(std::string) override {
    {
      // The lock covers only the counting and is dropped before the wait below: a coroutine may
      // resume on another thread, and a std::mutex must be unlocked by the thread that locked it.
      // Counting before the gate lets wait_for_calls() see a call that is still held.
      std::lock_guard lock(mutex_);
      ++calls;
      called_.notify_all();
    }
    if (gated) co_await gate.wait();
    std::lock_guard lock(mutex_);
    // At least one outcome must be set before the cloud is asked, as front() on an empty deque is
    // undefined. With two outcomes the first call takes the first, and every later call gets the
    // second, which stays in the queue.
    auto outcome = outcomes.front();
    if (outcomes.size() > 1) outcomes.pop_front();
    co_return outcome;
  }
  void wait_for_calls(int count) {
    std::unique_lock lock(mutex_);
    called_.wait(lock, [&] { return calls >= count; });
  }

  std::mutex mutex_;
  std::condition_variable called_;
  std::deque<std::expected<Resolution, ResolveError>> outcomes;
  int calls = 0;
  bool gated = false;
  async::Notify gate;
};

Resolution cloud_answer() {
  Resolution r;
  r.game_id = uuid("0190a000-0000-7000-8000-00000000000a");
  r.key_id = uuid("0190f000-0000-7000-8000-0000000000ff");
  r.key_prefix = "qvn_live_ABCD";
  r.slug = "racer";
  r.name = "Racer";
  r.platform = GamePlatform::Gta;
  r.config_version = 3;
  r.resolved_at_ms = 5;  // replaced by the agent's own time
  return r;
}

class KeyResolution : public ::testing::Test {
 protected:
  // Blocks the calling thread until the service answers, so two overlapping requests need two
  // threads.
  std::expected<ResolvedKey, LocalApiError> resolve(std::optional<std::string> key, bool foreign = false) {
    return async::block_on(runtime_, service_.resolve_key(std::move(key), foreign));
  }
  // Reads the reason back out of the error's JSON form, so the text a client would see is checked
  // along with the code path. The result is nullopt for a success and also for a text that matches
  // none of the listed reasons.
  static std::optional<KeyInvalidReason> reason_of(const std::expected<ResolvedKey, LocalApiError>& result) {
    if (result) return std::nullopt;
    const std::string reason = error_object(result.error())["details"]["reason"];
    for (auto r : {KeyInvalidReason::KeyMissing, KeyInvalidReason::KeyFormat, KeyInvalidReason::KeyUnknown,
                   KeyInvalidReason::GameInactive, KeyInvalidReason::GameNotVisible,
                   KeyInvalidReason::UnresolvedOffline}) {
      if (as_str(r) == reason) return r;
    }
    return std::nullopt;
  }
  // Empties the receiver, so each call counts only the notices sent since the call before. Other
  // hub messages are passed over, and each revocation found must carry kKey's hash, so tests that
  // count notices have to use kKey.
  std::size_t notices() {
    std::size_t count = 0;
    while (auto item = hub_rx_.try_recv()) {
      if (std::holds_alternative<HubMessage>(*item) &&
          std::holds_alternative<hub::KeyRevoked>(std::get<HubMessage>(*item))) {
        const auto& revoked = std::get<hub::KeyRevoked>(std::get<HubMessage>(*item));
        EXPECT_EQ(revoked.key_sha256, key_sha256_hex(kKey));
        EXPECT_EQ(revoked.error["code"], "LOCAL_KEY_INVALID");
        ++count;
      }
    }
    return count;
  }
  void store_row(std::int64_t resolved_at_ms, std::optional<std::int64_t> expires_at_ms = std::nullopt) {
    Resolution row = cloud_answer();
    row.resolved_at_ms = resolved_at_ms;
    row.key_expires_at_ms = expires_at_ms;
    // Writes into the map directly, which leaves the puts counter alone; a change in puts
    // therefore comes from the service.
    store_->rows[key_sha256_hex(kKey)] = row;
  }

  async::Runtime runtime_{{.worker_threads = 2, .blocking_threads = 2}};
  std::shared_ptr<MemoryStore> store_ = std::make_shared<MemoryStore>();
  std::shared_ptr<ScriptedResolver> cloud_ = std::make_shared<ScriptedResolver>();
  std::shared_ptr<async::VirtualClock> clock_ = std::make_shared<async::VirtualClock>(kStartMs, 1'000'000);
  async::BroadcastSender<HubMessage> hub_ = async::broadcast<HubMessage>(kHubCapacity);
  // Subscribed before the service is built, so no notice of the service can be sent ahead of the
  // subscription.
  async::BroadcastReceiver<HubMessage> hub_rx_ = hub_.subscribe();
  // Must stay last: it is built from the members above and, as members are destroyed in reverse
  // order, goes away before them.
  KeyResolverService service_{store_, cloud_, clock_, hub_, runtime_};
};

TEST(KeyForm, HeadersOriginsAndTheKeyFormat) {
  const auto request = [](std::vector<Header> headers) {
    Request r;
    r.headers = std::move(headers);
    return r;
  };
  // Header names match without regard to case, and a tab inside the value is accepted. A byte
  // outside ASCII or a control byte makes the header read as absent.
  EXPECT_EQ(api_key_header(request({{"X-Api-Key", "a\tb"}})), "a\tb");
  EXPECT_EQ(api_key_header(request({{"x-api-key", "caf\xc3\xa9"}})), std::nullopt);
  EXPECT_EQ(api_key_header(request({{"x-api-key", "a\x01"}})), std::nullopt);
  EXPECT_EQ(api_key_header(request({})), std::nullopt);

  struct OriginCase {
    std::optional<std::string> origin;
    bool foreign;
  };
  // The match is exact on scheme, host and port: a trailing slash, an upper-case scheme or port
  // 8766 instead of 8765 already makes an origin foreign. No Origin header gives false, and so
  // does a value with a control byte.
  const OriginCase origins[] = {
      {std::nullopt, false},          {"http://localhost:8765", false}, {"http://127.0.0.1:8765", false},
      {"http://localhost:8765/", true}, {"HTTP://localhost:8765", true}, {"http://localhost:8766", true},
      {"https://evil.example", true}, {"http://evil\x01", false},
  };
  for (const auto& c : origins) {
    SCOPED_TRACE(c.origin.value_or("(none)"));
    std::vector<Header> headers;
    if (c.origin) headers.push_back({"Origin", *c.origin});
    EXPECT_EQ(foreign_origin(request(headers), 8765), c.foreign);
  }

  // The refused forms each break one rule: 40 and 42 characters miss the length, while the last
  // three keep 41 characters and fail on the leading space, the hyphen and the prefix.
  EXPECT_TRUE(is_key_format(kKey));
  EXPECT_FALSE(is_key_format(kKey.substr(0, 40)));
  EXPECT_FALSE(is_key_format(kKey + "A"));
  EXPECT_FALSE(is_key_format(" " + kKey.substr(1)));
  EXPECT_FALSE(is_key_format("qvn_live_ABCDEFGHIJKLMNOPQRSTUVWXYZ01234-"));
  EXPECT_FALSE(is_key_format("qvn_test_ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
  // The well-known SHA-256 test value for "abc"; the hash is written in lower-case hex.
  EXPECT_EQ(key_sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(KeyResolution, MalformedKeysNeverReachTheCloud) {
  // Keys are not trimmed, so a valid key with a space before or after it is a format error.
  const std::optional<std::string> keys[] = {std::nullopt, kKey.substr(0, 40), kKey + "B", " " + kKey, kKey + " "};
  for (const auto& key : keys) {
    const auto result = resolve(key);
    EXPECT_EQ(reason_of(result), key ? KeyInvalidReason::KeyFormat : KeyInvalidReason::KeyMissing);
  }
  // The form is checked before the store or the cloud is touched. No outcome is scripted here, so
  // a cloud call would have nothing to answer with.
  EXPECT_EQ(cloud_->calls, 0);
  EXPECT_EQ(store_->gets, 0);
  EXPECT_EQ(notices(), 0U);
}

TEST_F(KeyResolution, AResolutionIsStoredWithTheAgentsTimeAndServesFor300Seconds) {
  log::ScopedCapture capture;
  cloud_->outcomes = {cloud_answer()};
  const auto first = resolve(kKey);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->key_sha256, key_sha256_hex(kKey));
  // The cloud's own value of 5 is dropped in favour of the agent's clock. Ages are measured on
  // that clock, and a kept 5 would make each new row look decades old.
  EXPECT_EQ(first->resolution.resolved_at_ms, kStartMs);
  EXPECT_EQ(store_->rows.at(first->key_sha256).resolved_at_ms, kStartMs);
  EXPECT_EQ(capture.sink().count("local_api.key.resolved"), 1U);

  // The limit is exclusive: at 299,999 ms the cached row still serves, and one millisecond later,
  // at exactly 300,000, the cloud is asked again and the row gets a new time.
  clock_->advance(299'999);
  ASSERT_TRUE(resolve(kKey));
  EXPECT_EQ(cloud_->calls, 1);
  clock_->advance(1);
  const auto again = resolve(kKey);
  ASSERT_TRUE(again);
  EXPECT_EQ(cloud_->calls, 2);
  EXPECT_EQ(again->resolution.resolved_at_ms, kStartMs + 300'000);
}

TEST_F(KeyResolution, TwoRequestsWithOneNewKeyMakeOneCloudCall) {
  struct Case {
    std::expected<Resolution, ResolveError> outcome;
    std::optional<KeyInvalidReason> reason;
  };
  const Case cases[] = {{cloud_answer(), std::nullopt},
                        {std::unexpected(ResolveError::UnknownKey), KeyInvalidReason::KeyUnknown}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason ? as_str(*c.reason) : "resolves");
    clock_->advance(2'000);  // past the rate limit of the case before
    store_->rows.clear();
    // Forgets remembered refusals, so each case starts with a key the service knows nothing about.
    service_.clear_rejected();
    cloud_->calls = 0;
    cloud_->outcomes = {c.outcome};
    cloud_->gated = true;
    const int gets_before = store_->gets;
    auto a = std::async(std::launch::async, [&] { return resolve(kKey); });
    auto b = std::async(std::launch::async, [&] { return resolve(kKey); });
    // Both have missed the cache (a: twice, b: once) before the cloud answers.
    cloud_->wait_for_calls(1);
    // The third read proves that the second request is already past the cache. Were the gate
    // opened sooner, that request could find the row the first one stored, and the test would pass
    // without the two ever sharing a call.
    store_->wait_for_gets(gets_before + 3);
    cloud_->gate.notify();
    const auto ra = a.get();
    const auto rb = b.get();
    EXPECT_EQ(cloud_->calls, 1);
    // Both callers get the outcome of the one call, whether it is a resolution or a refusal.
    EXPECT_EQ(reason_of(ra), c.reason);
    EXPECT_EQ(reason_of(rb), c.reason);
  }
}

TEST_F(KeyResolution, CloudOutcomes) {
  struct Case {
    const char* name;
    std::expected<Resolution, ResolveError> outcome;
    bool stored_row;  // a stale row (10 minutes old, no expiry) exists
    std::optional<KeyInvalidReason> reason;
    bool row_after;
    std::size_t notices;
  };
  const auto fail = [](ResolveError e) { return std::expected<Resolution, ResolveError>(std::unexpected(e)); };
  // A definite refusal deletes the row and sends a notice. An unreachable cloud keeps the row and
  // serves it. Being signed out keeps the row too but does not serve it, and neither of these two
  // sends a notice.
  const Case cases[] = {
      {"unknown key", fail(ResolveError::UnknownKey), true, KeyInvalidReason::KeyUnknown, false, 1},
      {"game inactive", fail(ResolveError::GameInactive), true, KeyInvalidReason::GameInactive, false, 1},
      {"game not visible", fail(ResolveError::GameNotVisible), false, KeyInvalidReason::GameNotVisible, false, 1},
      {"unavailable with a stale row", fail(ResolveError::Unavailable), true, std::nullopt, true, 0},
      {"unavailable without a row", fail(ResolveError::Unavailable), false, KeyInvalidReason::UnresolvedOffline,
       false, 0},
      {"signed out with a stale row", fail(ResolveError::SignedOut), true, KeyInvalidReason::UnresolvedOffline, true,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store_->rows.clear();
    // All cases use the same key, so a refusal remembered from the case before would answer this
    // one without asking the cloud.
    service_.clear_rejected();
    // Ten minutes is past the 300 seconds a row serves by itself, so the cloud is asked, yet well
    // inside the offline limit.
    if (c.stored_row) store_row(clock_->now_ms() - 600'000);
    cloud_->outcomes = {c.outcome};
    const int puts = store_->puts;
    const auto result = resolve(kKey);
    EXPECT_EQ(reason_of(result), c.reason);
    EXPECT_EQ(store_->rows.contains(key_sha256_hex(kKey)), c.row_after);
    EXPECT_EQ(store_->puts, puts);  // a stale row that serves is not rewritten
    EXPECT_EQ(notices(), c.notices);
    if (!c.reason) {
      // The caller sees the row's old time, so a fallback does not pass for a new resolution.
      EXPECT_EQ(result->resolution.resolved_at_ms, clock_->now_ms() - 600'000);
    }
    clock_->advance(2'000);  // past the rate limit
  }
}

TEST_F(KeyResolution, AnInvalidKeyIsRefusedFor300SecondsWithoutStoreOrCloud) {
  store_row(clock_->now_ms() - 600'000);
  // The second outcome is a success, so an early cloud call would show up as a resolved key.
  cloud_->outcomes = {std::unexpected(ResolveError::UnknownKey), cloud_answer()};
  EXPECT_EQ(reason_of(resolve(kKey)), KeyInvalidReason::KeyUnknown);
  EXPECT_FALSE(store_->rows.contains(key_sha256_hex(kKey)));
  const int gets = store_->gets;
  EXPECT_EQ(notices(), 1U);
  // Three steps of 99 s reach 297 s, just inside the 300 s. Each refusal on the way sends its own
  // notice, which is why three are counted below.
  for (int i = 0; i < 3; ++i) {
    clock_->advance(99'000);
    EXPECT_EQ(reason_of(resolve(kKey)), KeyInvalidReason::KeyUnknown);
  }
  EXPECT_EQ(store_->gets, gets);
  EXPECT_EQ(cloud_->calls, 1);
  EXPECT_EQ(notices(), 3U);
  // 297 s and 3 s make exactly 300 s since the first refusal. The repeated refusals in between did
  // not extend the period.
  clock_->advance(3'000);  // 300 s after the refusal
  EXPECT_TRUE(resolve(kKey));
  EXPECT_EQ(cloud_->calls, 2);
}

TEST_F(KeyResolution, TheOfflineFallbackHasLimits) {
  struct Case {
    const char* name;
    std::int64_t age_ms;
    std::optional<std::int64_t> expires_in_ms;
    bool serves;
  };
  // Both limits are exclusive: a row of exactly 7 days no longer serves, and a key whose expiry
  // equals the current time counts as expired, while one millisecond more still serves.
  const Case cases[] = {
      {"10 minutes old", 600'000, std::nullopt, true},
      {"6 days old", 6LL * 86'400'000, std::nullopt, true},
      {"7 days old", 7LL * 86'400'000, std::nullopt, false},
      {"expired a moment ago", 600'000, 0, false},
      {"expires later", 600'000, 1, true},
  };
  cloud_->outcomes = {std::unexpected(ResolveError::Unavailable)};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::int64_t> expires;
    if (c.expires_in_ms) expires = clock_->now_ms() + *c.expires_in_ms;
    // Replaces the row of the case before. As the key has a row each time, the rate limit does not
    // apply and the clock can stand still.
    store_row(clock_->now_ms() - c.age_ms, expires);
    const auto result = resolve(kKey);
    EXPECT_EQ(reason_of(result), c.serves ? std::nullopt : std::optional(KeyInvalidReason::UnresolvedOffline));
  }
  // An expired key is not served from a fresh row either.
  cloud_->calls = 0;
  // A row one second old would normally serve without the cloud. Its expiry equals the current
  // time, so the cloud is asked, and with that unavailable the request is refused.
  store_row(clock_->now_ms() - 1'000, clock_->now_ms());
  EXPECT_EQ(reason_of(resolve(kKey)), KeyInvalidReason::UnresolvedOffline);
  EXPECT_EQ(cloud_->calls, 1);
}

TEST_F(KeyResolution, KeysWithoutARowAreRateLimitedPerBucket) {
  log::ScopedCapture capture;
  cloud_->outcomes = {std::unexpected(ResolveError::Unavailable)};
  EXPECT_EQ(reason_of(resolve(kKey, true)), KeyInvalidReason::UnresolvedOffline);
  clock_->advance(500);
  // Another key but the same foreign bucket, only 500 ms after the first call: it is held back
  // before the cloud, so the count stays at 1. To the caller this looks the same as being offline;
  // just the log tells them apart.
  EXPECT_EQ(reason_of(resolve(kOtherKey, true)), KeyInvalidReason::UnresolvedOffline);
  EXPECT_EQ(cloud_->calls, 1);
  EXPECT_EQ(capture.sink().count("local_api.key.rate_limited"), 1U);
  // The same key at the same moment goes through, because requests that are not foreign draw on a
  // bucket of their own.
  EXPECT_EQ(reason_of(resolve(kOtherKey, false)), KeyInvalidReason::UnresolvedOffline);
  EXPECT_EQ(cloud_->calls, 2);
  // A key with a stored row, however old, is never held back.
  store_row(0);
  EXPECT_EQ(reason_of(resolve(kKey, true)), KeyInvalidReason::UnresolvedOffline);
  EXPECT_EQ(cloud_->calls, 3);
  clock_->advance(500);
  store_->rows.clear();
  // Now 1,000 ms after the first foreign call, the bucket lets a call through again. Neither the
  // held-back call nor the one for the stored row at 500 ms has pushed that moment back.
  EXPECT_FALSE(resolve(kOtherKey, true));
  EXPECT_EQ(cloud_->calls, 4);
}

TEST_F(KeyResolution, StoreFailuresDoNotFailTheRequest) {
  log::ScopedCapture capture;
  store_->fail = true;
  cloud_->outcomes = {cloud_answer()};
  EXPECT_TRUE(resolve(kKey));
  // One request reads the store twice before it asks the cloud. Both reads fail and are logged,
  // and the key is then treated as having no row.
  EXPECT_EQ(capture.sink().count("local_api.key_cache.get_failed"), 2U);
}

}  // namespace
}  // namespace key_resolution_test
}  // namespace qv::local_api
