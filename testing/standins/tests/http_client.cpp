// standins/tests/http_client.cpp - a synchronous Beast exchange and upgrade, and a zlib gzip writer.
#include "http_client.hpp"

#include <zlib.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

namespace qv::testing::standins {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Opens a new connection for each call and blocks until the answer is in, so calls share no
// connection. A request goes out as plain HTTP and its answer is copied into an Exchange, whose
// headers keep their order and repeats. Lookup by name ignores case, gives the first match, and
// gives an empty string when the name is absent, so absent and empty look alike.
std::string Exchange::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return {};
}

Exchange send(const std::string& base_url, const Ask& ask) {
  asio::io_context io;
  beast::tcp_stream stream(io);
  const auto port = static_cast<std::uint16_t>(std::stoi(base_url.substr(base_url.rfind(':') + 1)));
  stream.connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  http::request<http::string_body> request(http::string_to_verb(ask.method), ask.target, 11);
  request.set(http::field::host, "127.0.0.1");
  if (!ask.token.empty()) request.set(http::field::authorization, "Bearer " + ask.token);
  for (const auto& [name, value] : ask.headers) request.set(name, value);
  request.body() = ask.body;
  // Sets Content-Length from the body, so it has to come after the body is assigned.
  request.prepare_payload();
  http::write(stream, request);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  // An answer to HEAD may announce a length but carries no body; without this the read would wait
  // for bytes that never come.
  if (ask.method == "HEAD") parser.skip(true);
  http::read(stream, buffer, parser);
  const auto& response = parser.get();
  Exchange out{response.result_int(), response.body(), {}};
  for (const auto& field : response) out.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  return out;
}

unsigned upgrade(const std::string& base_url, const std::string& path, const std::string& token,
                 const std::vector<std::pair<std::string, std::string>>& headers) {
  asio::io_context io;
  beast::websocket::stream<beast::tcp_stream> ws(io);
  const auto port = static_cast<std::uint16_t>(std::stoi(base_url.substr(base_url.rfind(':') + 1)));
  ws.next_layer().connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
  ws.set_option(beast::websocket::stream_base::decorator([&token, &headers](beast::websocket::request_type& request) {
    request.set(http::field::authorization, "Bearer " + token);
    for (const auto& [name, value] : headers) request.set(name, value);
  }));
  beast::websocket::response_type response;
  // A declined upgrade is an error to Beast. Taking it here instead of as an exception keeps the
  // server's status, such as 401, readable from the response.
  beast::error_code failed;
  ws.handshake(response, "127.0.0.1", path, failed);
  return response.result_int();
}

std::string gzip(const std::string& text) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound is valid only after the init above, and it leaves room for one deflate call to
  // finish the whole text.
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

}  // namespace qv::testing::standins
