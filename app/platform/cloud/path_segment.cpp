// platform/cloud/path_segment.cpp - checking and encoding one path segment.
#include "platform/cloud/path_segment.hpp"

#include "qv/text/encoding.hpp"

namespace qv::app::platform::cloud {

std::expected<PathSegment, PlatformError> PathSegment::from(std::string_view id) {
  if (id.empty()) return std::unexpected(PlatformError::invalid("identificador vacío en la ruta"));
  if (id == "." || id == "..") {
    return std::unexpected(PlatformError::invalid("identificador «" + std::string(id) + "» no admitido en la ruta"));
  }
  return PathSegment(text::percent_encode(id));
}

}  // namespace qv::app::platform::cloud
