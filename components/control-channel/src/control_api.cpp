// control_channel/src/control_api.cpp - one Beast HTTP request per call, over TLS or loopback.
#include "qv/control_channel/control_api.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "endpoint.hpp"
#include "qv/control_channel/envelope.hpp"
#include "qv/json/node.hpp"
#include "qv/json/parse_value.hpp"
#include "tls_context.hpp"

namespace qv::control_channel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

constexpr auto kAsTuple = asio::as_tuple(asio::use_awaitable);
constexpr std::uint32_t kMaxPollWaitS = 25;
constexpr std::int64_t kPollGraceMs = 15'000;
constexpr std::size_t kBodyLimit = 16 * 1024 * 1024;

ControlApiError network(std::string text) { return {ControlApiError::Kind::Network, std::move(text), 0, {}, nullptr}; }
ControlApiError decode_error(std::string text) {
  return {ControlApiError::Kind::Decode, std::move(text), 0, {}, nullptr};
}

using Answer = std::expected<http::response<http::string_body>, ControlApiError>;
using Request = http::request<http::string_body>;

template <class Stream>
asio::awaitable<Answer> exchange(Stream& stream, Request& request, std::int64_t timeout_ms) {
  beast::get_lowest_layer(stream).expires_after(std::chrono::milliseconds(timeout_ms));
  auto [write_error, written] = co_await http::async_write(stream, request, kAsTuple);
  if (write_error) co_return std::unexpected(network(write_error.message()));
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(kBodyLimit);
  auto [read_error, read] = co_await http::async_read(stream, buffer, parser, kAsTuple);
  if (read_error) co_return std::unexpected(network(read_error.message()));
  co_return parser.release();
}

asio::awaitable<Answer> round_trip(const Endpoint& endpoint, Request& request, const ControlApiOptions& options,
                                   std::int64_t timeout_ms) {
  const auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto [resolve_error, found] = co_await resolver.async_resolve(endpoint.host, endpoint.port, kAsTuple);
  if (resolve_error) co_return std::unexpected(network(resolve_error.message()));
  if (!endpoint.secure) {
    beast::tcp_stream stream(executor);
    stream.expires_after(std::chrono::milliseconds(options.connect_timeout_ms));
    auto [connect_error, reached] = co_await stream.async_connect(found, kAsTuple);
    if (connect_error) co_return std::unexpected(network(connect_error.message()));
    Answer answer = co_await exchange(stream, request, timeout_ms);
    co_return answer;
  }
  asio::ssl::context context = make_tls_context(options.extra_ca_file);
  beast::ssl_stream<beast::tcp_stream> stream(executor, context);
  beast::get_lowest_layer(stream).expires_after(std::chrono::milliseconds(options.connect_timeout_ms));
  auto [connect_error, reached] = co_await beast::get_lowest_layer(stream).async_connect(found, kAsTuple);
  if (connect_error) co_return std::unexpected(network(connect_error.message()));
  if (!set_server_name(stream.native_handle(), endpoint.host)) co_return std::unexpected(network("server name rejected"));
  stream.set_verify_callback(asio::ssl::host_name_verification(endpoint.host));
  auto [tls_error] = co_await stream.async_handshake(asio::ssl::stream_base::client, kAsTuple);
  if (tls_error) co_return std::unexpected(network(tls_error.message()));
  Answer answer = co_await exchange(stream, request, timeout_ms);
  co_return answer;
}

// A non-2xx, non-304 answer: its error code and details when the body carries them.
ControlApiError http_error(const http::response<http::string_body>& response) {
  ControlApiError error{ControlApiError::Kind::Http, {}, static_cast<std::uint16_t>(response.result_int()), {}, nullptr};
  const json::Value body = json::parse_value(response.body()).value_or(json::Value());
  if (!body.is_object()) return error;
  const auto inner = body.find("error");
  if (inner == body.end() || !inner->is_object()) return error;
  const auto code = inner->find("code");
  if (code != inner->end() && code->is_string()) error.code = code->get<std::string>();
  const auto details = inner->find("details");
  if (details != inner->end()) error.details = *details;
  return error;
}

bool is_header_value(std::string_view value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

}  // namespace

std::optional<std::string> ApiResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

ControlApi::ControlApi(std::string api_base, std::string agent_version, ControlApiOptions options)
    : api_base_(std::move(api_base)), user_agent_("Quorvane-Agent/" + agent_version), options_(std::move(options)) {}

boost::asio::awaitable<std::expected<ApiResponse, ControlApiError>> ControlApi::send_checked(ApiRequest call) const {
  auto endpoint = parse_endpoint(api_base_ + call.path);
  if (!endpoint) co_return std::unexpected(network(endpoint.error()));
  Request request(http::string_to_verb(call.method), endpoint->target, 11);
  request.set(http::field::host, endpoint->host_header());
  request.set(http::field::user_agent, user_agent_);
  request.set("X-Request-Id", next_message_id().to_string());
  request.set(http::field::accept, "application/json");
  if (call.token) {
    if (!is_header_value(*call.token)) co_return std::unexpected(network("invalid header value"));
    request.set(http::field::authorization, "Bearer " + *call.token);
  }
  for (const auto& [name, value] : call.headers) {
    if (!is_header_value(name) || !is_header_value(value)) co_return std::unexpected(network("invalid header value"));
    request.set(name, value);
  }
  if (call.body) {
    request.set(http::field::content_type, "application/json");
    request.body() = std::move(*call.body);
  }
  request.prepare_payload();
  const std::int64_t timeout_ms = call.timeout_ms.value_or(options_.request_timeout_ms);
  Answer answer = co_await round_trip(*endpoint, request, options_, timeout_ms);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  const unsigned status = answer->result_int();
  if ((status < 200 || status > 299) && status != 304) co_return std::unexpected(http_error(*answer));
  ApiResponse response{status, {}, std::move(answer->body())};
  for (const auto& field : *answer) response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  co_return response;
}

boost::asio::awaitable<std::expected<json::Value, ControlApiError>> ControlApi::send(ApiRequest request) const {
  std::expected<ApiResponse, ControlApiError> answer = co_await send_checked(std::move(request));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  if (answer->body.empty()) co_return json::Value(nullptr);
  auto body = json::parse_value(answer->body);
  if (!body) co_return std::unexpected(decode_error(std::move(body.error().message)));
  co_return std::move(*body);
}

boost::asio::awaitable<std::expected<std::vector<ServerMessage>, ControlApiError>> ControlApi::poll(std::string token,
                                                                                                   std::uint32_t wait_s) {
  const std::uint32_t wait = std::min(wait_s, kMaxPollWaitS);
  ApiRequest request{"GET", "/v1/agent/control/poll?wait=" + std::to_string(wait), std::move(token), std::nullopt, {},
                     std::int64_t{wait} * 1000 + kPollGraceMs};
  std::expected<ApiResponse, ControlApiError> answer = co_await send_checked(std::move(request));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return decode_messages(answer->body);
}

boost::asio::awaitable<std::expected<std::vector<ServerMessage>, ControlApiError>> ControlApi::post_messages(
    std::string token, std::vector<std::string> envelopes) {
  std::string body = R"({"messages":[)";
  for (std::size_t i = 0; i < envelopes.size(); ++i) {
    if (i > 0) body += ',';
    body += envelopes[i];
  }
  body += "]}";
  ApiRequest request{"POST", "/v1/agent/control/messages", std::move(token), std::move(body), {}, std::nullopt};
  std::expected<ApiResponse, ControlApiError> answer = co_await send_checked(std::move(request));
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  co_return decode_messages(answer->body);
}

std::expected<std::vector<ServerMessage>, ControlApiError> decode_messages(std::string_view body) {
  std::vector<ServerMessage> messages;
  if (body.empty()) return messages;
  auto root = json::parse_nodes(body);
  if (!root) return std::unexpected(decode_error(root.error().message));
  if (root->kind != json::Kind::Object) return messages;
  const json::Node* list = nullptr;
  for (std::size_t i = 0; i < root->keys.size(); ++i) {
    if (root->keys[i] == "messages") list = &root->items[i];
  }
  if (list == nullptr || list->kind != json::Kind::Array) return messages;
  for (const json::Node& element : list->items) {
    auto message = decode_envelope_node(element);
    if (!message) return std::unexpected(decode_error(message.error().display()));
    messages.push_back(std::move(*message));
  }
  return messages;
}

}  // namespace qv::control_channel
