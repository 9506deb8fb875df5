// metrics/services/fetch.cpp - the route and the two log events of the metrics fetch.
#include "metrics/services/fetch.hpp"

#include "qv/log/log.hpp"

namespace qv::app::metrics {
namespace {

constexpr log::Target kLog{"metrics"};

}  // namespace

std::string_view route_of(std::string_view path) noexcept { return path.substr(0, path.find('?')); }

void log_fetch_request(std::string_view route) { kLog.debug("metrics.fetch.request", {{"route", route}}); }

void log_fetch_no_body(std::string_view route) { kLog.error("metrics.fetch.no_body", {{"route", route}}); }

}  // namespace qv::app::metrics
