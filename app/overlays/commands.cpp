// overlays/commands.cpp - saving, deleting and acting on overlays.
#include "overlays/commands.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "overlays/effective_params.hpp"
#include "overlays/kind_actions.hpp"
#include "overlays/resolve.hpp"
#include "overlays/row_count.hpp"
#include "overlays/templates.hpp"
#include "platform/errors/conversions.hpp"
#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"

namespace qv::app::overlays {
namespace {

using platform::CommandError;

// Carries out the overlay commands on top of `OverlayService`, which holds the list, the package
// and the flags; no state is kept here. A save is normalized, checked against the package and then
// placed in the list by a function handed to `edit_list`; a delete takes the same road with a
// simpler function. An action is looked up from overlay to kind to action, run through the local
// API link and answered with a fresh snapshot.
constexpr log::Target kLog{"agent_lib::overlays::commands"};
constexpr std::string_view kNotThere = "el overlay no existe";

CommandError invalid_field(std::string field) {
  return CommandError::with_fields(CommandError::from_code("COMMON_VALIDATION_FAILED"),
                                   {platform::FieldError{std::move(field), "invalid", ""}});
}

// Trimming comes first so that leading blanks do not use up the 40 characters. The cut counts
// Unicode scalars, not bytes, so it cannot split a UTF-8 sequence.
std::string short_text(std::string_view text) {
  return std::string(text::truncate_scalars(text::trim(text), kMaxNameChars));
}

// Accepts "#" and six lower-case hex digits only: "#abc" and "#FFAA00" are refused, the latter
// because `normalized_overlay` has lowered the letters by now.
bool valid_accent(const std::string& accent) {
  if (accent.size() != 7 || accent[0] != '#') return false;
  return std::all_of(accent.begin() + 1, accent.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Steps that check the overlay against the package; the failing field, or nothing.
std::optional<std::string> check_overlay(Overlay& overlay, const PackageState& package, const OverlayService& service) {
  // The first failing step names the field, so the order decides what the user sees. Steps that
  // pass also rewrite `overlay` with the count and parameters to store, so it is fit for saving
  // only when nothing is returned.
  const Kind* kind = find_kind(package.manifest.kinds, overlay.kind);
  if (kind == nullptr) return "kind";
  const auto style = std::ranges::find(package.manifest.styles, overlay.style, &Style::id);
  // The end test must come first, as `style` is dereferenced after it. A known style is still
  // refused when it does not list this kind.
  if (style == package.manifest.styles.end() || std::ranges::find(style->kinds, overlay.kind) == style->kinds.end()) {
    return "style";
  }
  const std::optional<std::uint8_t> count = saved_row_count(kind->count, overlay.count);
  if (!count) return "count";
  overlay.count = *count;
  if (overlay.accent && !valid_accent(*overlay.accent)) return "accent";
  EffectiveParams effective = effective_params(*kind, overlay.params);
  // Only the first problem is reported, as "params." and its key.
  if (!effective.problems.empty()) return "params." + effective.problems.front().key;
  overlay.params = std::move(effective.params);
  std::string error;
  // Needs the parameters replaced just above, since the sources are resolved from them.
  if (service.sources_invalid(resolve_sources(kind->sources, overlay.params), error)) {
    kLog.warn("overlays.sources_invalid", {{"kind", overlay.kind}, {"error", error}});
    return "sources";
  }
  return std::nullopt;
}

// The list with the overlay in place (or appended with a new id), or the refusing field.
std::expected<std::vector<Overlay>, std::string> placed(std::vector<Overlay> list, Overlay overlay) {
  // A nonzero id replaces that overlay where it stands, so the order of the list is kept and a
  // full list can still be edited.
  if (overlay.id != 0) {
    const auto found = std::ranges::find(list, overlay.id, &Overlay::id);
    if (found == list.end()) return std::unexpected(std::string("id"));
    *found = std::move(overlay);
    return list;
  }
  if (list.size() >= kMaxOverlays) return std::unexpected(std::string("limit"));
  // Gaps are not filled: ids 1 and 3 give 4, and an empty list gives 1.
  std::uint32_t largest = 0;
  for (const Overlay& item : list) largest = std::max(largest, item.id);
  // 0 means "new"; the id after the largest would wrap to it.
  if (largest == std::numeric_limits<std::uint32_t>::max()) return std::unexpected(std::string("limit"));
  overlay.id = largest + 1;
  list.push_back(std::move(overlay));
  return list;
}

// The store error is read only for `Store`, so that failure must carry one. The return after the
// switch covers a value outside the enumeration.
CommandError edit_error(EditError error) {
  switch (error.failure) {
    case EditFailure::Refused: return invalid_field(std::move(error.field));
    case EditFailure::Store: return platform::command_error_from_platform(std::move(*error.store));
    case EditFailure::NotLoaded:
      return platform::command_error_from_platform(
          platform::PlatformError::storage("la lista de overlays guardada no se pudo leer"));
  }
  return CommandError::from_code("COMMON_INTERNAL");
}

// The cause goes to the log only; the UI just learns that "action" was refused.
CommandError action_failed(const ActionArgs& args, std::string_view error) {
  kLog.warn("overlays.action.failed",
            {{"id", static_cast<std::int64_t>(args.id)}, {"action", args.action}, {"error", error}});
  return invalid_field("action");
}

}  // namespace

Overlay normalized_overlay(Overlay overlay) {
  overlay.name = short_text(overlay.name);
  overlay.title = short_text(overlay.title);
  if (overlay.accent) {
    std::string accent(text::trim(*overlay.accent));
    for (char& c : accent) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    overlay.accent = accent.empty() ? std::nullopt : std::optional<std::string>(std::move(accent));
  }
  return overlay;
}

ViewResult overlays_list(const OverlayService& service) { return overlay_config_view(service); }

boost::asio::awaitable<ViewResult> overlays_save(SaveArgs args, OverlayService& service) {
  if (!service.flag(kOverlaysFlag)) co_return std::unexpected(CommandError::from_code("COMMON_FEATURE_DISABLED"));
  // One copy for the whole check, so kind, style and parameters are judged by the same package
  // even if a refresh comes in between.
  const PackageState package = service.current_package();
  // Has to precede the check, which takes lower-case accents only.
  Overlay overlay = normalized_overlay(std::move(args.overlay));
  if (std::optional<std::string> field = check_overlay(overlay, package, service)) {
    kLog.warn("overlays.save.invalid", {{"field", *field}});
    co_return std::unexpected(invalid_field(std::move(*field)));
  }
  // Awaitables are named first: GCC 12 mishandles temporaries in an awaited expression.
  ListEdit edit = [overlay = std::move(overlay)](std::vector<Overlay> list) mutable {
    // The id and limit rules run inside the edit, on the list it is given, not on one read
    // earlier. Moving the overlay out makes this function good for one call.
    return placed(std::move(list), std::move(overlay));
  };
  auto pending = service.edit_list(std::move(edit));
  auto edited = co_await std::move(pending);
  if (!edited) co_return std::unexpected(edit_error(std::move(edited.error())));
  // Read after the edit, so the view includes the id given to a new overlay.
  co_return overlay_config_view(service);
}

// Works with the overlays flag off, unlike a save. An unknown id removes nothing and is no error.
boost::asio::awaitable<ViewResult> overlays_delete(IdArgs args, OverlayService& service) {
  ListEdit edit = [id = args.id](std::vector<Overlay> list) -> std::expected<std::vector<Overlay>, std::string> {
    std::erase_if(list, [id](const Overlay& overlay) { return overlay.id == id; });
    return list;
  };
  auto pending = service.edit_list(std::move(edit));
  auto edited = co_await std::move(pending);
  if (!edited) co_return std::unexpected(edit_error(std::move(edited.error())));
  co_return overlay_config_view(service);
}

SnapshotResult overlays_action(const ActionArgs& args, OverlayService& service) {
  if (!service.flag(kOverlaysFlag)) return std::unexpected(CommandError::from_code("COMMON_FEATURE_DISABLED"));
  LocalApiLink* link = service.local_api();
  if (link == nullptr) return std::unexpected(CommandError::from_code("COMMON_NOT_FOUND"));
  // `overlay` points into this copy, so it must outlive the last use of the iterator.
  const std::vector<Overlay> list = service.overlays();
  const auto overlay = std::ranges::find(list, args.id, &Overlay::id);
  if (overlay == list.end()) return std::unexpected(CommandError::from_code("COMMON_NOT_FOUND"));
  const PackageState package = service.current_package();
  const Kind* kind = find_kind(package.manifest.kinds, overlay->kind);
  if (kind == nullptr) return std::unexpected(CommandError::from_code("COMMON_NOT_FOUND"));
  const Action* action = find_action(*kind, args.action);
  if (action == nullptr) return std::unexpected(invalid_field("action"));
  // Whether an action exists can depend on the parameters. They are taken as the current package
  // reads them, and problems found in them are not reported here.
  if (!action_exists(*action, effective_params(*kind, overlay->params).params)) {
    return std::unexpected(invalid_field("action"));
  }
  std::expected<void, std::string> ran = link->run_action(args.id, action->commands);
  if (!ran) return std::unexpected(action_failed(args, ran.error()));
  // Taken after the run to show its effect; the overlay may have no snapshot by then, which counts
  // as a failed action.
  std::optional<json::Value> snapshot = link->snapshot(args.id);
  if (!snapshot) return std::unexpected(action_failed(args, kNotThere));
  return std::move(*snapshot);
}

// No link and no snapshot both answer null, not an error, and the flag is not asked.
SnapshotResult overlays_state(const IdArgs& args, OverlayService& service) {
  LocalApiLink* link = service.local_api();
  if (link == nullptr) return json::Value(nullptr);
  return link->snapshot(args.id).value_or(json::Value(nullptr));
}

}  // namespace qv::app::overlays
