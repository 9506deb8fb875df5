// qv/updates_core/header_text.hpp - which header values an update client keeps or sends back.
//
// A value is taken only when every byte is visible ASCII, a space or a tab, so an entity tag or a
// range read from an answer can be sent again unchanged and never splits a request's headers.
//
// Lives on: any thread (pure function).
#pragma once

#include <string_view>

namespace qv::updates_core {

[[nodiscard]] bool header_text_acceptable(std::string_view value) noexcept;

}  // namespace qv::updates_core
