// qv/shell/app_scheme.cpp - WebKit's URI scheme request answered from the asset provider.
#include "gtk/app_scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

namespace qv::shell {
namespace {

struct SchemeData {
  std::shared_ptr<const AssetProvider> assets;
  std::string csp;
};

void on_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* scheme = static_cast<const SchemeData*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  const AssetResponse answer = serve_asset(scheme->assets.get(), path != nullptr ? path : "", scheme->csp);
  GBytes* bytes = g_bytes_new(answer.body.data(), answer.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void free_data(gpointer data) { delete static_cast<SchemeData*>(data); }

}  // namespace

void register_app_scheme(WebKitWebContext* context, std::shared_ptr<const AssetProvider> assets,
                         std::string content_security_policy) {
  const std::string scheme(kAppScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request,
                                         new SchemeData{std::move(assets), std::move(content_security_policy)},
                                         free_data);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace qv::shell
