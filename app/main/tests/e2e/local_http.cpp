// tests/e2e/local_http.cpp - plain HTTP/1.1 GETs to the agent's local API on 127.0.0.1.
#include "tests/e2e/local_http.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

namespace qv::app::main::e2e {

using boost::asio::ip::tcp;

LocalAnswer local_get(std::uint16_t port, const std::string& target,
                      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& host) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code error;
  socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port), error);
  // A failed connect leaves `raw` empty, which callers can read as a refusal.
  if (error) return {};
  std::string request = "GET " + target + " HTTP/1.1\r\nHost: " +
                        (host.empty() ? "127.0.0.1:" + std::to_string(port) : host) + "\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  // Asks the server to close after answering, because the read below ends at end of stream; that
  // end is reported through `error` and is expected.
  request += "Connection: close\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(request), error);
  LocalAnswer answer;
  boost::asio::read(socket, boost::asio::dynamic_buffer(answer.raw), error);
  const std::size_t body = answer.raw.find("\r\n\r\n");
  // Twelve characters cover "HTTP/1.1 404": the code starts at index 9 and is 3 long. Otherwise
  // only `raw` is filled.
  if (answer.raw.rfind("HTTP/1.1 ", 0) != 0 || answer.raw.size() < 12 || body == std::string::npos) return answer;
  answer.status = std::stoi(answer.raw.substr(9, 3));
  answer.body = answer.raw.substr(body + 4);
  return answer;
}

std::string local_url(std::uint16_t port, const std::string& target) {
  return "http://127.0.0.1:" + std::to_string(port) + target;
}

// Binding to port 0 lets the system choose; the acceptor closes on return, so the port is not
// reserved.
std::uint16_t free_port() {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace qv::app::main::e2e
