// diagnostics/mask_email.cpp - first scalar, "***@", domain.
#include "diagnostics/mask_email.hpp"

#include "qv/text/utf8.hpp"

namespace qv::app::diagnostics {

// Asks decode_utf8 for the first character's byte length, so a multi-byte letter is kept whole
// instead of being cut after one byte.
std::string mask_email(std::string_view email) {
  const std::size_t at = email.find('@');
  if (at == std::string_view::npos) return "***";
  std::string out;
  if (at > 0) out = text::to_utf8_lossy(email.substr(0, text::decode_utf8(email, 0).length));
  out += "***@";
  out += email.substr(at + 1);
  return out;
}

}  // namespace qv::app::diagnostics
