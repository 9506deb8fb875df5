// capture/gates/ownership_logout.cpp - the ownership logout's loop.
#include "capture/gates/ownership_logout.hpp"

#include <optional>
#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::capture {
namespace {
constexpr log::Target kLog{"capture"};
}

boost::asio::awaitable<void> run_ownership_logout(SessionWatch& session, OwnershipCache& cache) {
  std::optional<std::string> remembered = session.current().user_id;
  for (;;) {
    std::optional<SessionView> next = co_await session.changed();
    if (!next) co_return;
    if (!next->user_id && remembered) {
      std::string user_id = *remembered;
      const auto cleared = co_await cache.clear_ownership_cache(std::move(user_id));
      if (!cleared) kLog.warn("capture.ownership.cache_failed", {{"error", cleared.error()}});
    }
    remembered = std::move(next->user_id);
  }
}

}  // namespace qv::app::capture
