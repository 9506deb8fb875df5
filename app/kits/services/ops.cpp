// kits/services/ops.cpp - opening an installed web kit or a kit's folder, and picking a folder.
#include <fmt/format.h>

#include "kits/services/kit_service.hpp"
#include "platform/ui_language.hpp"
#include "qv/i18n/translate.hpp"
#include "qv/kits_core/checks.hpp"
#include "qv/log/log.hpp"

namespace qv::app::kits {
namespace {

using kits_core::Code;
using kits_core::KitError;
using kits_core::KitTarget;
using platform::CommandError;

// Checks what it was given before it calls the desktop object: the two open operations read the
// kit's record through installed(), and the picker parses its target text first. A desktop call
// that fails is logged with its error text, while the caller gets only COMMON_INTERNAL.
constexpr log::Target kLog{"kits"};

}  // namespace

KitService::Result<void> KitService::open_game(std::string game_id) {
  auto read = installed(std::move(game_id));
  auto kit = co_await std::move(read);
  if (!kit) co_return std::unexpected(std::move(kit.error()));
  // Only a web kit has a page, and its record may lack an entry; both cases answer not_installed,
  // as a game without a record does.
  if (kit->target != KitTarget::Web || !kit->entry) {
    co_return std::unexpected(kit_error_to_command_error(KitError::of(Code::NotInstalled)));
  }
  // The port callback may be unset or may answer nothing. Without a port there is no address to
  // build, so this ends before the desktop is called.
  const std::optional<std::uint16_t> port = parts_.local_api_port ? parts_.local_api_port() : std::nullopt;
  if (!port) co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  // The slug and the entry were checked against the kit rules when the record was read, so they
  // hold nothing an address would need escaped.
  const std::string url = fmt::format("http://127.0.0.1:{}/kits/{}/{}", *port, kit->slug, *kit->entry);
  if (auto opened = parts_.desktop->open_url(url); !opened) {
    kLog.warn("kits.open_game_failed", {{"error", opened.error()}});
    co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  }
  co_return std::expected<void, CommandError>{};
}

KitService::Result<void> KitService::open_folder(std::string game_id) {
  auto read = installed(std::move(game_id));
  auto kit = co_await std::move(read);
  if (!kit) co_return std::unexpected(std::move(kit.error()));
  const auto type = parts_.fs->followed_type(kit->root);
  std::filesystem::path folder = kit->root;
  // A root that is gone or is no directory gives way to its parent: with server/my-res deleted,
  // server is opened. Whether the parent exists is not checked here.
  if ((!type || *type != kits_core::EntryType::Directory) && kit->root.has_parent_path()) {
    folder = kit->root.parent_path();
  }
  if (auto opened = parts_.desktop->open_folder(folder); !opened) {
    kLog.warn("kits.open_folder_failed", {{"error", opened.error()}});
    co_return std::unexpected(CommandError::from_code("COMMON_INTERNAL"));
  }
  co_return std::expected<void, CommandError>{};
}

KitService::Result<std::optional<PickedFolder>> KitService::pick_folder(std::string target_text) {
  const std::optional<KitTarget> target = kits_core::parse_target(target_text);
  // "web" is refused like an unknown target, before a dialog is shown.
  if (!target || *target == KitTarget::Web) {
    co_return std::unexpected(kit_error_to_command_error(KitError::of(Code::FolderInvalid)));
  }
  const std::string title = i18n::translate(platform::current_ui_language(), *target == KitTarget::Fivem
                                                                                 ? "games:kit.fivem.choose"
                                                                                 : "games:kit.actions.choose_folder");
  auto pending = parts_.desktop->pick_folder(title);
  const std::optional<std::filesystem::path> chosen = co_await std::move(pending);
  // A cancelled dialog is a success that holds no folder, not an error.
  if (!chosen) co_return std::optional<PickedFolder>();
  // A FiveM folder goes back as chosen, without GTA details; a GTA V folder must first pass the
  // inspection below.
  if (*target == KitTarget::Fivem) co_return std::optional<PickedFolder>(PickedFolder{*chosen, std::nullopt});
  auto gta = kits_core::inspect_gta_folder(*parts_.fs, *chosen, kits_core::GtaStore::Manual);
  if (!gta) co_return std::unexpected(kit_error_to_command_error(KitError::of(Code::FolderInvalid)));
  co_return std::optional<PickedFolder>(PickedFolder{*chosen, std::move(*gta)});
}

}  // namespace qv::app::kits
