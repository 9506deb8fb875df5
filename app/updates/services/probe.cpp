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

boost::asio::awaitable<ProbeResult> ManifestProbe::probe(std::optional<std::string> etag) {
  std::vector<std::string> headers;
  if (etag && !etag->empty() && updates_core::header_text_acceptable(*etag)) {
    headers.push_back("If-None-Match: " + *etag);
  }
  auto getting = json_get(runtime_, pool_, url_, std::move(headers));
  auto answer = co_await std::move(getting);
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
