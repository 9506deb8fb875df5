// diagnostics/mask_email.hpp - an e-mail address shown without its local part.
//
// "ana@example.com" becomes "a***@example.com": the first character (one Unicode scalar) of the
// text before the first "@", then "***@", then everything after that "@" unchanged (further "@"
// included). "@example.com" becomes "***@example.com"; a text without "@" becomes "***".
//
// Lives on: any thread (pure function).
#pragma once

#include <string>
#include <string_view>

namespace qv::app::diagnostics {

[[nodiscard]] std::string mask_email(std::string_view email);

}  // namespace qv::app::diagnostics
