// auth/error_text.cpp - AuthError variants as log texts.
#include "auth/error_text.hpp"

#include <variant>

namespace qv::app::auth {

namespace {

// Turns an AuthError into text by visiting its variant with one lambda per alternative. The helper
// inherits the call operators of the lambdas it is built from, so overload resolution picks the
// branch from the type of the held alternative.
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};

}  // namespace

std::string error_text(const platform::AuthError& error) {
  using platform::AuthError;
  // NotLoggedIn spells out its return type because std::visit needs one type from all branches and
  // a bare literal would give const char*.
  return std::visit(
      Overloaded{
          [](const AuthError::NotLoggedIn&) -> std::string { return "NotLoggedIn"; },
          [](const AuthError::SessionEnded& ended) { return "SessionEnded(" + ended.code + ")"; },
          [](const AuthError::Validation& failed) { return "Validation(" + failed.key + ")"; },
          [](const AuthError::Field& failed) { return "Field(" + failed.field + ", " + failed.rule + ")"; },
          [](const AuthError::Api& failed) { return failed.error.debug(); },
          [](const AuthError::Local& failed) { return failed.message; },
      },
      error.value);
}

}  // namespace qv::app::auth
