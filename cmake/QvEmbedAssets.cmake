# cmake/QvEmbedAssets.cmake - compiles a folder of files into a brotli-compressed C++ table, and
# hashes the inline scripts of a page for its content-security policy.
#
#   qv_embed_assets(<target>
#     TOOL <generator target>       the host tool that compresses and writes the source
#     SOURCE_DIR <folder>           every regular file below it (dot-names skipped); needs index.html
#     HEADER <include>              included by the generated source; declares the function and an
#                                   aggregate `EmbeddedFile {std::string_view key; std::string_view
#                                   compressed; std::size_t size_bytes;}` in NAMESPACE
#     NAMESPACE <ns> FUNCTION <name>  the generated `std::span<const EmbeddedFile> <ns>::<name>()`
#     [QUALITY <0-11>])             brotli quality, default QV_ASSET_BROTLI_QUALITY
#
# The generated source is added to <target>. The file list is globbed with CONFIGURE_DEPENDS, so
# adding or removing a file re-runs the configure step, and changing one re-runs the generator.

set(QV_ASSET_BROTLI_QUALITY 11 CACHE STRING "Brotli quality (0-11) of the embedded assets")

function(qv_embed_assets target)
  cmake_parse_arguments(ARG "" "TOOL;SOURCE_DIR;HEADER;NAMESPACE;FUNCTION;QUALITY" "" ${ARGN})
  foreach(required TOOL SOURCE_DIR HEADER NAMESPACE FUNCTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "qv_embed_assets(${target}): ${required} is required")
    endif()
  endforeach()
  if(NOT ARG_QUALITY)
    set(ARG_QUALITY ${QV_ASSET_BROTLI_QUALITY})
  endif()
  if(NOT EXISTS "${ARG_SOURCE_DIR}/index.html")
    message(FATAL_ERROR "qv_embed_assets(${target}): ${ARG_SOURCE_DIR} has no index.html")
  endif()

  file(GLOB_RECURSE files LIST_DIRECTORIES false CONFIGURE_DEPENDS "${ARG_SOURCE_DIR}/*")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_${ARG_FUNCTION}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND $<TARGET_FILE:${ARG_TOOL}> "${ARG_SOURCE_DIR}" "${output}" "${ARG_HEADER}" "${ARG_NAMESPACE}"
            "${ARG_FUNCTION}" "${ARG_QUALITY}"
    DEPENDS ${ARG_TOOL} ${files}
    COMMENT "Embedding ${ARG_SOURCE_DIR} (brotli ${ARG_QUALITY})"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  # Its tables have the same names in every generated file, so it compiles alone.
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

#   qv_script_hashes(<target>
#     TOOL <generator target>       the host tool that hashes the page's inline scripts
#     PAGE <file.html>              the page whose inline scripts the policy allows
#     HEADER <include>              included by the generated source; declares the function
#     NAMESPACE <ns> FUNCTION <name>)  the generated `std::span<const std::string_view> <ns>::<name>()`
#
# The generated source, one "'sha256-<base64>'" policy source per inline script of the page, is
# added to <target>; it is made again whenever the page changes.
function(qv_script_hashes target)
  cmake_parse_arguments(ARG "" "TOOL;PAGE;HEADER;NAMESPACE;FUNCTION" "" ${ARGN})
  foreach(required TOOL PAGE HEADER NAMESPACE FUNCTION)
    if(NOT ARG_${required})
      message(FATAL_ERROR "qv_script_hashes(${target}): ${required} is required")
    endif()
  endforeach()
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${target}_${ARG_FUNCTION}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND $<TARGET_FILE:${ARG_TOOL}> "${ARG_PAGE}" "${output}" "${ARG_HEADER}" "${ARG_NAMESPACE}" "${ARG_FUNCTION}"
    DEPENDS ${ARG_TOOL} "${ARG_PAGE}"
    COMMENT "Hashing the inline scripts of ${ARG_PAGE}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
  # Its tables have the same names in every generated file, so it compiles alone.
  set_source_files_properties("${output}" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
