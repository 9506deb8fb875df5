// settings/xdg_autostart.cpp - writing, reading and removing the autostart desktop entry.
#include "settings/xdg_autostart.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <utility>

namespace qv::app::settings {

namespace {

// Autostart is on exactly when a regular file with this name sits in the config home's "autostart"
// folder, so every query asks the disk. Enabling builds the whole text, writes it to a
// neighbouring partial file and renames that over the entry; disabling deletes the entry.
// Filesystem errors come back as values through error codes.
constexpr const char* kEntryName = "quorvane-agent.desktop";

platform::PlatformError io_error(const std::string& what, const std::error_code& error) {
  return platform::PlatformError::io(what + ": " + error.message());
}

// A quoted Exec argument. Inside the quotes '"', '`', '$' and backslash take a backslash, and that
// backslash is itself escaped for the file's string rules, so '"' is written \\" and a backslash is
// written as four backslashes; '%' is doubled because the launcher reads it as a field code.
std::string quoted_exec_argument(const std::string& argument) {
  std::string out = "\"";
  for (const char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') {
      // This literal is two backslashes in the file. For a backslash the next line adds two more,
      // and for the other characters it adds the character itself, so `a$b` becomes `a\\$b`.
      out += "\\\\";
      out += c == '\\' ? std::string("\\\\") : std::string(1, c);
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

XdgAutostart::XdgAutostart(std::filesystem::path config_home, std::filesystem::path executable)
    : entry_(std::move(config_home) / "autostart" / kEntryName), executable_(std::move(executable)) {}

std::expected<bool, platform::PlatformError> XdgAutostart::is_enabled() {
  std::error_code error;
  const bool present = std::filesystem::is_regular_file(entry_, error);
  // A missing file is the normal "off" state and must answer false; other errors, such as a denied
  // folder, leave the state unknown and are reported.
  if (error && error != std::errc::no_such_file_or_directory) {
    return std::unexpected(io_error(entry_.string(), error));
  }
  return present;
}

std::expected<void, platform::PlatformError> XdgAutostart::set_enabled(bool enabled) {
  std::error_code error;
  if (!enabled) {
    // Removing a file that does not exist sets no error, so disabling twice succeeds.
    std::filesystem::remove(entry_, error);
    if (error) {
      return std::unexpected(io_error(entry_.string(), error));
    }
    return {};
  }
  const std::string program = executable_.string();
  // The entry is read line by line, so a line break in the path would turn its remainder into a
  // separate key. The check comes before anything is created on disk.
  if (program.find_first_of("\r\n") != std::string::npos) {
    return std::unexpected(platform::PlatformError::invalid("la ruta del programa contiene un salto de línea"));
  }
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(entry_.parent_path(), error);
  if (error) {
    return std::unexpected(io_error(entry_.parent_path().string(), error));
  }
  std::filesystem::path partial = entry_;
  // The partial file sits beside the entry, which keeps the later rename within one folder.
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << autostart_entry_text(executable_);
    // Closing by hand flushes the buffer while the stream can still be asked; a full disk may show
    // only now, and the destructor would not report it.
    out.close();
    if (!out) {
      // Tries to take the unfinished file away; the write failure is what gets reported, whatever
      // this removal leaves in `error`.
      std::filesystem::remove(partial, error);
      return std::unexpected(platform::PlatformError::io(partial.string() + ": no se pudo escribir"));
    }
  }
  // The rename replaces an older entry in one step, so the desktop finds either the old text or
  // the full new one.
  std::filesystem::rename(partial, entry_, error);
  if (error) {
    return std::unexpected(io_error(entry_.string(), error));
  }
  return {};
}

std::optional<std::filesystem::path> xdg_config_home() {
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr) {
    std::filesystem::path path(config);
    // An empty or relative value is passed over and the home folder is tried next.
    if (path.is_absolute()) {
      return path;
    }
  }
  // An empty HOME would give the relative path ".config", which depends on the working directory,
  // so it counts as unset.
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home) / ".config";
  }
  return std::nullopt;
}

// The path is quoted even when it has no special characters, while `--minimized` stays outside the
// quotes so that it is a separate argument.
std::string autostart_entry_text(const std::filesystem::path& executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Quorvane Agent\n"
         "Exec=" +
         quoted_exec_argument(executable.string()) +
         " --minimized\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

}  // namespace qv::app::settings
