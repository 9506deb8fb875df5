// qv/keys_inject/input_backend.cpp - the stable codes of backend failures.
#include "qv/keys_inject/input_backend.hpp"

namespace qv::keys_inject {

// Maps each kind of backend failure to a fixed text code, and a value outside the listed kinds
// falls back to the same code as a panic.
std::string_view BackendError::code() const noexcept {
  switch (kind) {
    case BackendErrorKind::Unsupported:
      return "INPUT_UNSUPPORTED";
    case BackendErrorKind::UnsupportedKey:
      return "INPUT_UNSUPPORTED_KEY";
    case BackendErrorKind::PermissionDenied:
      return "INPUT_PERMISSION_DENIED";
    case BackendErrorKind::Os:
      return "INPUT_OS";
    case BackendErrorKind::Panic:
      return "INPUT_PANIC";
  }
  return "INPUT_PANIC";
}

}  // namespace qv::keys_inject
