// platform/ui_language.cpp - the process-wide UI language behind a read-write lock.
#include "platform/ui_language.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace qv::app::platform {
namespace {

// One value for the whole process: every cloud request and every translated text reads it.
struct UiLanguage {
  std::shared_mutex mutex;  // guards `code` for one copy or one replacement
  std::string code;
};

UiLanguage& ui_language() {
  static UiLanguage language;
  return language;
}

}  // namespace

bool is_supported_language(std::string_view code) noexcept {
  return std::ranges::find(kSupportedLanguages, code) != kSupportedLanguages.end();
}

std::string current_ui_language() {
  UiLanguage& language = ui_language();
  std::string code;
  {
    const std::shared_lock lock(language.mutex);
    code = language.code;
  }
  if (code.empty()) return std::string(kFallbackUiLanguage);
  return code;
}

bool set_ui_language(std::string_view code) {
  if (!is_supported_language(code)) return false;
  UiLanguage& language = ui_language();
  const std::lock_guard lock(language.mutex);
  language.code.assign(code);
  return true;
}

}  // namespace qv::app::platform
