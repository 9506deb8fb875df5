// qv/keys_inject/input_job.cpp - the target check of an input job.
#include "qv/keys_inject/input_job.hpp"

#include "qv/text/unicode.hpp"

namespace qv::keys_inject {
namespace {

// Decides whether the application in front is the one a job targets, comparing process names for
// equality and titles by substring, both in lower case. Names are trimmed and lose one final
// ".exe", so " Notes.EXE " equals "notes".
std::string normalized_process(std::string_view name) {
  std::string out = text::to_lower_simple(text::trim(name));
  constexpr std::string_view kExe = ".exe";
  if (out.ends_with(kExe)) {
    out.resize(out.size() - kExe.size());
  }
  return out;
}

}  // namespace

bool target_matches(const InputTarget& target, const std::optional<FrontApp>& app) {
  switch (target.kind) {
    case TargetKind::Any:
      return true;
    case TargetKind::Process:
      return app.has_value() && normalized_process(app->name) == normalized_process(target.value);
    case TargetKind::Title:
      // Without an application or a title there is no match.
      return app.has_value() && app->title.has_value() &&
             text::to_lower_simple(*app->title).find(text::to_lower_simple(text::trim(target.value))) !=
                 std::string::npos;
  }
  return false;
}

}  // namespace qv::keys_inject
