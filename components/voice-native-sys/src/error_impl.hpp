// qv/voice_native_sys/error_impl.hpp - shorthand for building an Error inside the component.
#pragma once

#include <string>
#include <utility>

#include "qv/voice_native_sys/error.hpp"

namespace qv::voice_native_sys {

[[nodiscard]] inline Error make_error(Code code, std::string detail, std::string subject = {}) {
  Error e;
  e.code = code;
  e.detail = std::move(detail);
  e.subject = std::move(subject);
  return e;
}

}  // namespace qv::voice_native_sys
