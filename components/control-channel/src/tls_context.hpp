// control_channel/src/tls_context.hpp - the TLS client settings both the WebSocket and the API use.
//
// Lives on: any thread (built once per connection).
#pragma once

#include <string>

#include <openssl/ssl.h>

#include <boost/asio/ssl/context.hpp>

namespace qv::control_channel {

// TLS 1.2 or later, the system's roots plus `extra_ca_file` (when not empty), peer verification.
[[nodiscard]] boost::asio::ssl::context make_tls_context(const std::string& extra_ca_file);

// Sends `host` as the TLS server name (SNI); false when the library refuses it.
[[nodiscard]] bool set_server_name(SSL* ssl, const std::string& host);

}  // namespace qv::control_channel
