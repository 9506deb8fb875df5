// qv/i18n/embedded_data.hpp - the compiled-in data file, defined by the generated source.
//
// components/i18n/tools/build_catalog.cpp writes the definitions from components/i18n/locales.
//
// Lives on: any thread (constant data).
#pragma once

#include <span>
#include <string_view>

#include "qv/i18n/catalog.hpp"

namespace qv::i18n::detail {

[[nodiscard]] std::string_view embedded_header_text() noexcept;
[[nodiscard]] std::span<const DocumentSource> embedded_document_table() noexcept;

}  // namespace qv::i18n::detail
