// auth/session_claims.cpp - decoding the payload segment of an access token.
#include "auth/session_claims.hpp"

#include "qv/json/parse_value.hpp"
#include "qv/json/value.hpp"
#include "qv/text/encoding.hpp"

namespace qv::app::auth {

// Cuts out the text after the first dot, decodes it, parses it as JSON and looks up the claim,
// leaving with the empty string at the first step that fails.
std::string session_id_of(std::string_view access_token) {
  const std::size_t first_dot = access_token.find('.');
  if (first_dot == std::string_view::npos) return {};
  std::string_view payload = access_token.substr(first_dot + 1);
  // Without a second dot find gives npos and substr keeps the rest, so "a.b" and "a.b.c" both
  // yield "b".
  payload = payload.substr(0, payload.find('.'));
  auto bytes = text::base64url_decode_unpadded(payload);
  if (!bytes) return {};
  const auto claims = json::parse_value(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!claims || !claims->is_object()) return {};
  const auto sid = claims->find("sid");
  if (sid == claims->end() || !sid->is_string()) return {};
  return sid->get<std::string>();
}

}  // namespace qv::app::auth
