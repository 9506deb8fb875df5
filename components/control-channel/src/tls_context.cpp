// control_channel/src/tls_context.cpp - a verifying TLS client context.
#include "tls_context.hpp"

namespace qv::control_channel {

boost::asio::ssl::context make_tls_context(const std::string& extra_ca_file) {
  namespace ssl = boost::asio::ssl;
  ssl::context context(ssl::context::tls_client);
  context.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                      ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  boost::system::error_code ignored;
  context.set_default_verify_paths(ignored);
  if (!extra_ca_file.empty()) context.load_verify_file(extra_ca_file, ignored);
  context.set_verify_mode(ssl::verify_peer);
  return context;
}

bool set_server_name(SSL* ssl, const std::string& host) {
  // SSL_set_tlsext_host_name is a macro over this call, written with a C cast.
  return SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name, const_cast<char*>(host.c_str())) == 1;
}

}  // namespace qv::control_channel
