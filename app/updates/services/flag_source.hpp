// updates/services/flag_source.hpp - the server flag "agent_auto_update" as on, off or unavailable.
//
// Lives on: any thread. Never fails to its callers: every problem is `Unavailable`.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "qv/updates_core/notice_rules.hpp"

namespace qv::app::updates {

class FlagSource {
 public:
  virtual ~FlagSource() = default;
  [[nodiscard]] virtual boost::asio::awaitable<updates_core::AutoUpdateFlag> auto_update() = 0;
};

}  // namespace qv::app::updates
