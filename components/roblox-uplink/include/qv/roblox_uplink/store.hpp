// qv/roblox_uplink/store.hpp - how the uplink reaches the database: jobs over the writer connection.
//
// The uplink never opens a connection. Every outbox read and write is a job handed to an
// `UplinkStore`, which runs it on the one read-write connection and keeps whatever the job wrote,
// even the statements before a failing one: a job reports its own outcome through a reply of its
// own, never by failing the store's run. `run_store_job` pairs the two: it wraps a body returning
// `std::expected<T, UplinkError>` into a job, runs it, and answers the body's result, or
// StoreUnavailable when the store failed or the job ended without a result.
//
// Lives on: any thread; a store is shared by the uplink and its workers.
// Errors: qv::roblox_uplink::UplinkError (StoreUnavailable from the store; the job's own errors).
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "qv/async/oneshot.hpp"
#include "qv/db/connection.hpp"
#include "qv/roblox_uplink/error.hpp"

namespace qv::roblox_uplink {

// A job receives the read-write connection once and must not keep it.
using StoreJob = std::move_only_function<void(db::Connection&)>;

class UplinkStore {
 public:
  virtual ~UplinkStore() = default;
  // Completes once the writer has run `job`, inside a transaction that is committed whatever the
  // job did. Fails with StoreUnavailable ("el hilo escritor terminó", "el hilo escritor no
  // respondió", or the writer's own failure) when the job could not run.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, UplinkError>> run(StoreJob job) = 0;

  // Hands `job` to the writer and completes once it is queued, waiting while the writer's queue is
  // full, so a slow writer slows the caller and nothing is dropped; `committed` is told, on the
  // writer's thread, once the job's writes are committed. Jobs still run in the order handed
  // over, and consecutive ones may share a commit. The default runs the job as `run` does and
  // tells `committed` after it.
  [[nodiscard]] virtual boost::asio::awaitable<std::expected<void, UplinkError>> queue(StoreJob job,
                                                                                     std::function<void()> committed) {
    auto running = run(std::move(job));
    std::expected<void, UplinkError> ran = co_await std::move(running);
    if (ran && committed) committed();
    co_return ran;
  }
};

template <class T, class Body>
[[nodiscard]] boost::asio::awaitable<std::expected<T, UplinkError>> run_store_job(UplinkStore& store, Body body) {
  // No structured binding: GCC 12 miscompiles them in coroutines.
  auto channel = async::oneshot<std::expected<T, UplinkError>>();
  async::OneshotReceiver<std::expected<T, UplinkError>> answer = std::move(channel.second);
  StoreJob job = [body = std::move(body), reply = std::move(channel.first)](db::Connection& connection) mutable {
    reply.send(body(connection));
  };
  // Awaitables and results are named: GCC 12 mishandles temporaries in an awaited expression.
  auto running = store.run(std::move(job));
  std::expected<void, UplinkError> ran = co_await std::move(running);
  if (!ran) co_return std::unexpected(std::move(ran.error()));
  auto receiving = answer.recv();
  std::optional<std::expected<T, UplinkError>> result = co_await std::move(receiving);
  if (!result) co_return std::unexpected(UplinkError{Code::StoreUnavailable, std::string(kNoResultText)});
  co_return std::move(*result);
}

}  // namespace qv::roblox_uplink
