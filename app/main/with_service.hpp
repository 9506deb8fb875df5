// main/with_service.hpp - runs a command over a service from the managed state, if it is there.
//
// A command whose service is not registered (before its step, or in a run without its area)
// answers "COMMON_INTERNAL".
//
// Lives on: the calling task (stateless).
// Errors: CommandError "COMMON_INTERNAL" when the service is absent, else the command's own.
#pragma once

#include <expected>
#include <memory>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "platform/errors/command_error.hpp"

namespace qv::app::main {

template <class Result, class Service, class Call>
boost::asio::awaitable<std::expected<Result, platform::CommandError>> with_service(std::shared_ptr<Service> service,
                                                                                   Call call) {
  if (!service) co_return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  // The call's awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto pending = call(*service);
  auto outcome = co_await std::move(pending);
  co_return outcome;
}

}  // namespace qv::app::main
