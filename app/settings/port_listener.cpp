// settings/port_listener.cpp - the loopback bind test.
#include "settings/port_listener.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace qv::app::settings {

// Opens, sets address reuse, binds and listens in turn on one acceptor; the first error skips the
// steps after it and makes the answer false.
bool bind_test(std::uint16_t port) {
  namespace asio = boost::asio;
  asio::io_context context;
  asio::ip::tcp::acceptor acceptor(context);
  const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
  boost::system::error_code error;
  acceptor.open(endpoint.protocol(), error);
  if (!error) {
    acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), error);
  }
  if (!error) {
    acceptor.bind(endpoint, error);
  }
  if (!error) {
    acceptor.listen(128, error);
  }
  // Closing gets an error code of its own, so it cannot overwrite the outcome in `error` that
  // decides the return value.
  boost::system::error_code ignored;
  acceptor.close(ignored);
  return !error;
}

}  // namespace qv::app::settings
