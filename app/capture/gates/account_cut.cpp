// capture/gates/account_cut.cpp - the account cut's log records.
#include "capture/gates/account_cut.hpp"

#include "qv/log/log.hpp"

namespace qv::app::capture::detail {
namespace {
constexpr log::Target kLog{"capture"};
}

void log_account_deleted_stop() { kLog.warn("capture.account_deleted_stop"); }

void log_account_cut_lagged(std::uint64_t lost) { kLog.warn("capture.account_cut.lagged", {{"lost", lost}}); }

}  // namespace qv::app::capture::detail
