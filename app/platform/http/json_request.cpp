// platform/http/json_request.cpp - the non-template halves of get_json and send_json.
#include "platform/http/json_request.hpp"

#include "platform/http/client_state.hpp"

namespace qv::app::platform::http::detail {

// Uses `run_collected`, not `run_reported`, so nothing is reported or logged here. The outcome
// starts as a placeholder error that one of the two branches below replaces.
boost::asio::awaitable<SentRequest> send_for_json(ApiClient client, Outgoing request) {
  const ApiClient::Shared& shared = *client.shared();
  Prepared prepared = prepare(shared, request, "application/json", std::nullopt);
  SentRequest sent{prepared.request_id, request.method, std::move(request.path), std::unexpected(std::string())};
  std::expected<Received, TransportFailure> received = co_await run_collected(shared, prepared);
  if (received) {
    sent.outcome = SentRequest::Answer{received->head.status, std::move(received->body)};
  } else {
    // Only the text is kept, so a break during the body is later judged like a refused connection.
    sent.outcome = std::unexpected(std::move(received.error().text));
  }
  co_return sent;
}

// Call it once per answer, since each call reports again. `network_error` makes its own failure
// report, so that path returns before `observe_status`.
std::optional<ApiError> judge_answer(const ApiClient& client, const SentRequest& sent) {
  const ApiClient::Shared& shared = *client.shared();
  if (!sent.outcome) return network_error(shared, sent.outcome.error());
  const SentRequest::Answer& answer = *sent.outcome;
  observe_status(shared, answer.status);
  check_upgrade_required(shared, answer.status, answer.body);
  // Comes after both reports, so that a 426 reaches the listener before it is returned as an
  // error.
  if (answer.status < 200 || answer.status > 299) return ApiError::from_body(answer.status, answer.body);
  return std::nullopt;
}

void log_json_outcome(const SentRequest& sent, const ApiError* error) {
  const std::string_view method = method_name(sent.method);
  if (error == nullptr) {
    kHttpLog.debug("http.request_ok", {{"request_id", sent.request_id}, {"method", method}, {"path", sent.path}});
    return;
  }
  const ApiError::Api* answer = error->api();
  // A 404 is logged as info, a 503 falls through to the warning, and so does a network error, for
  // which `api()` is null. A 200 whose body could not be read counts as an info event too.
  if (answer != nullptr && answer->status < 500) {
    kHttpLog.info("http.api_error", {{"request_id", sent.request_id},
                                     {"method", method},
                                     {"path", sent.path},
                                     {"status", answer->status},
                                     {"code", answer->code}});
    return;
  }
  kHttpLog.warn("http.request_failed",
                {{"request_id", sent.request_id}, {"method", method}, {"path", sent.path}, {"error", error->debug()}});
}

}  // namespace qv::app::platform::http::detail
