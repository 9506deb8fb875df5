// updates/services/release_check.cpp - the release endpoint's check.
#include "updates/services/release_check.hpp"

#include "shell/config/app_config.hpp"
#include "updates/services/small_get.hpp"

namespace qv::app::updates {
namespace {

using updates_core::UpdateFailure;

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

}  // namespace

std::string release_endpoint_path(std::string_view current_version) {
  std::string path(shell_config::kUpdateEndpointPath);
  path = replace_all(std::move(path), "{{target}}", "linux");
  path = replace_all(std::move(path), "{{arch}}", "x86_64");
  return replace_all(std::move(path), "{{current_version}}", current_version);
}

boost::asio::awaitable<CheckResult> ReleaseEndpointCheck::check() {
  auto getting = json_get(runtime_, client_, endpoint_url_, {});
  auto answer = co_await std::move(getting);
  if (!answer) co_return std::unexpected(map_plugin_error({UpdateFailure::Network, answer.error()}));
  if (answer->too_large) {
    co_return std::unexpected(map_plugin_error({UpdateFailure::Server, "el documento de versión es demasiado grande"}));
  }
  if (answer->head.status == 204) co_return std::optional<updates_core::ReleaseInfo>{};
  if (answer->head.status != 200) {
    co_return std::unexpected(map_plugin_error(
        {UpdateFailure::UnsupportedPlatform,
         "no se pudo obtener un documento de versión válido (HTTP " + std::to_string(answer->head.status) + ")"}));
  }
  auto release = updates_core::read_release_document(answer->body, running_);
  if (!release) co_return std::unexpected(map_plugin_error(release.error()));
  if (release->has_value()) {
    std::lock_guard lock(mutex_);
    pending_ = **release;
  }
  co_return std::move(*release);
}

std::optional<updates_core::ReleaseInfo> ReleaseEndpointCheck::pending_update() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

}  // namespace qv::app::updates
