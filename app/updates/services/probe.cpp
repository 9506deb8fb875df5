// updates/services/probe.cpp - the manifest GET and what its answers mean.
#include "updates/services/probe.hpp"

#include "qv/log/log.hpp"
#include "qv/updates_core/header_text.hpp"
#include "qv/updates_core/latest_manifest.hpp"
#include "updates/services/small_get.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

using updates_core::UpdateFailure;

}  // namespace

std::expected<std::unique_ptr<http::HandlePool>, std::string> make_probe_pool(std::string_view current_version) {
  http::HandlePool::Settings settings;
  settings.user_agent = "Quorvane-Agent/" + std::string(current_version);
  settings.timeouts = http::PoolTimeouts{30'000, 30'000};
  return http::HandlePool::create(std::move(settings));
}

boost::asio::awaitable<ProbeResult> ManifestProbe::probe(std::optional<std::string> etag) {
  http::Transfer transfer;
  transfer.url = url_;
  transfer.headers = {"Accept: application/json"};
  if (etag && !etag->empty() && updates_core::header_text_acceptable(*etag)) {
    transfer.headers.push_back("If-None-Match: " + *etag);
  }
  auto blocking =
      runtime_.run_blocking([pool = pool_, transfer = std::move(transfer)] { return small_get(*pool, transfer); });
  auto answer = co_await std::move(blocking);
  if (!answer) {
    kLog.info("update.probe_failed", {{"error", answer.error()}});
    co_return std::unexpected(UpdateFailure::Network);
  }
  const std::uint16_t status = answer->head.status;
  if (status == 304) co_return ProbeNotModified{};
  if (status != 200) {
    kLog.info("update.probe_failed", {{"status", status}});
    co_return std::unexpected(UpdateFailure::Server);
  }
  if (answer->too_large) co_return std::unexpected(UpdateFailure::Server);
  const auto manifest = updates_core::read_latest_manifest(answer->body);
  if (!manifest) co_return std::unexpected(UpdateFailure::Server);
  std::optional<std::string> tag;
  if (const auto header = answer->head.header("etag"); header && updates_core::header_text_acceptable(*header)) {
    tag = std::string(*header);
  }
  co_return ProbeFresh{manifest->version, std::move(tag)};
}

}  // namespace qv::app::updates
