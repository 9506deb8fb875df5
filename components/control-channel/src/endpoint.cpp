// control_channel/src/endpoint.cpp - URL reading with the loopback rule for plain connections.
#include "endpoint.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/url/parse.hpp>

namespace qv::control_channel {

std::string Endpoint::host_header() const {
  std::string header = host.find(':') == std::string::npos ? host : "[" + host + "]";
  if (port != (secure ? "443" : "80")) header += ":" + port;
  return header;
}

std::expected<Endpoint, std::string> parse_endpoint(std::string_view url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return std::unexpected(parsed.error().message());
  const std::string scheme(parsed->scheme());
  Endpoint endpoint;
  if (scheme == "https" || scheme == "wss") {
    endpoint.secure = true;
  } else if (scheme != "http" && scheme != "ws") {
    return std::unexpected("unsupported scheme " + scheme);
  }
  std::string_view host = parsed->encoded_host_address();
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  endpoint.host = std::string(host);
  if (endpoint.host.empty()) return std::unexpected("URL without host");
  endpoint.port = parsed->has_port() ? std::string(parsed->port()) : (endpoint.secure ? "443" : "80");
  endpoint.target = std::string(parsed->encoded_target());
  if (endpoint.target.empty()) endpoint.target.push_back('/');
  if (!endpoint.secure) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(endpoint.host, ec);
    const bool loopback = endpoint.host == "localhost" || (!ec && address.is_loopback());
    if (!loopback) return std::unexpected("plain connections only to this machine");
  }
  return endpoint;
}

}  // namespace qv::control_channel
