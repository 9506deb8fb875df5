// platform/http/api_client.cpp - building the client and its two pools, and the two slots.
#include "platform/http/api_client.hpp"

#include <mutex>
#include <utility>

#include "platform/http/client_state.hpp"

namespace qv::app::platform::http {

std::expected<ApiClient, PlatformError> ApiClient::create(async::Runtime& runtime, ApiClientOptions options) {
  auto shared = std::make_shared<Shared>();
  shared->runtime = &runtime;
  shared->base_url = std::move(options.base_url);
  shared->user_agent = std::string(kUserAgentPrefix) + options.agent_version;

  auto main_pool = detail::HandlePool::create({shared->user_agent, options.main_pool});
  if (!main_pool) return std::unexpected(PlatformError::http_client(std::move(main_pool.error())));
  auto long_pool = detail::HandlePool::create({shared->user_agent, options.long_pool});
  if (!long_pool) return std::unexpected(PlatformError::http_client(std::move(long_pool.error())));
  shared->main_pool = std::move(*main_pool);
  shared->long_pool = std::move(*long_pool);
  return ApiClient(std::move(shared));
}

const std::string& ApiClient::base_url() const noexcept { return shared_->base_url; }

const std::string& ApiClient::user_agent() const noexcept { return shared_->user_agent; }

void ApiClient::set_connectivity_observer(std::shared_ptr<ConnectivityObserver> observer) {
  std::unique_lock lock(shared_->slots_mutex);
  shared_->observer.swap(observer);
}

void ApiClient::set_update_required_listener(UpdateRequiredListener listener) {
  auto next = listener ? std::make_shared<const UpdateRequiredListener>(std::move(listener)) : nullptr;
  std::unique_lock lock(shared_->slots_mutex);
  shared_->update_required.swap(next);
}

}  // namespace qv::app::platform::http
