// updates/services/probe.hpp - the cheap question "which version is the newest?".
//
// `probe` GETs "<cloud>/v1/agent/releases/latest.json" without the user's session, through a pool
// of its own (User-Agent "Quorvane-Agent/<version>", 30 s for the whole request), with
// "If-None-Match" when an entity tag is given (a stored tag that could not be sent unchanged is
// left out, making the request unconditional). 304 is `NotModified`; 200 is `Fresh` with the
// manifest's version and the answer's ETag when it is visible ASCII, spaces and tabs (otherwise
// none). A request that gets no answer fails `network` and another status `server`, both logged
// INFO "update.probe_failed" ({error} or {status}); a body that is too long or does not decode
// fails `server` without a log of its own.
//
// Lives on: any thread; the request runs on the runtime's blocking pool.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/awaitable.hpp>

#include "qv/async/runtime.hpp"
#include "qv/http/transfer.hpp"
#include "qv/updates_core/update_state.hpp"

namespace qv::app::updates {

inline constexpr std::string_view kLatestManifestPath = "/v1/agent/releases/latest.json";

struct ProbeFresh {
  std::string version;
  std::optional<std::string> etag;

  friend bool operator==(const ProbeFresh&, const ProbeFresh&) = default;
};
struct ProbeNotModified {
  friend bool operator==(const ProbeNotModified&, const ProbeNotModified&) = default;
};
using ProbeOutcome = std::variant<ProbeFresh, ProbeNotModified>;
using ProbeResult = std::expected<ProbeOutcome, updates_core::UpdateFailure>;

class ReleaseProbe {
 public:
  virtual ~ReleaseProbe() = default;
  [[nodiscard]] virtual boost::asio::awaitable<ProbeResult> probe(std::optional<std::string> etag) = 0;
};

class ManifestProbe final : public ReleaseProbe {
 public:
  // `url`: the cloud base followed by `kLatestManifestPath`.
  ManifestProbe(async::Runtime& runtime, std::shared_ptr<http::HandlePool> pool, std::string url)
      : runtime_(runtime), pool_(std::move(pool)), url_(std::move(url)) {}

  [[nodiscard]] boost::asio::awaitable<ProbeResult> probe(std::optional<std::string> etag) override;

 private:
  async::Runtime& runtime_;
  std::shared_ptr<http::HandlePool> pool_;
  std::string url_;
};

}  // namespace qv::app::updates
