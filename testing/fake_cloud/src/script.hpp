// fake_cloud/src/script.hpp - the scripted answers and the received requests of one FakeCloud.
//
// Lives on: any thread; the test thread scripts and reads while the server thread answers, so
// every access takes `mutex`.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qv/testing/fake_cloud.hpp"

namespace qv::testing::detail {

struct WsEndpointState;
struct LongPollState;

struct Answer {
  unsigned status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  std::int64_t delay_ms = 0;
  std::optional<std::size_t> times;  // none: once, or for ever when it is a route's last answer
  ReplyFunction compute;             // set: status and body come from it
  std::optional<std::string> ranged;  // set: the content served with byte ranges
  std::optional<std::size_t> cut_after;
  std::optional<std::size_t> stall_after;
  std::int64_t stall_ms = 0;
  bool chunked = false;
  std::optional<GeneratedBody> generated;  // set: the body is made while it is sent
};

struct RouteScript {
  std::string method;
  std::string path;
  std::vector<Answer> answers;
  std::size_t current = 0;  // the answer in use
  std::size_t used = 0;     // how often it was given
};

struct Script {
  // Records the request and picks its answer.
  [[nodiscard]] Answer answer(RecordedRequest request);
  // Records a request that an endpoint other than the routes answers.
  void note(RecordedRequest request);

  std::mutex mutex;  // guards everything below
  std::condition_variable request_arrived;
  std::vector<RouteScript> routes;
  std::vector<RecordedRequest> requests;
  std::vector<std::pair<std::string, std::shared_ptr<WsEndpointState>>> websockets;  // by path
  std::vector<std::pair<std::string, std::shared_ptr<LongPollState>>> long_polls;    // by path
};

}  // namespace qv::testing::detail
