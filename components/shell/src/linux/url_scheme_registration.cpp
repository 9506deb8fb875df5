// qv/shell/url_scheme_registration.cpp - the desktop entry and the mimeapps.list defaults.
#include "qv/shell/url_scheme_registration.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace qv::shell {
namespace {

Error invalid(std::string detail) { return Error{Code::InvalidMessage, std::move(detail)}; }

bool valid_scheme(const std::string& scheme) {
  if (scheme.empty() || !((scheme[0] >= 'a' && scheme[0] <= 'z') || (scheme[0] >= 'A' && scheme[0] <= 'Z'))) {
    return false;
  }
  for (const char c : scheme) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                    c == '-' || c == '.';
    if (!ok) {
      return false;
    }
  }
  return true;
}

bool has_control(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      return true;
    }
  }
  return false;
}

// One Exec argument. An argument holding a character the desktop entry format reserves is quoted:
// inside the quotes '"', '`', '$' and '\' take a backslash, then every backslash is doubled for the
// entry's string escaping. A plain one stays bare, since some openers (xdg-open 1.1) look the
// program up by the Exec line's first word as written. '%' always becomes "%%".
std::string exec_argument(const std::string& arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  if (!arg.empty() && arg.find_first_of(kReserved) == std::string::npos) {
    std::string bare;
    for (const char c : arg) bare += c == '%' ? std::string("%%") : std::string(1, c);
    return bare;
  }
  std::string quoted = "\"";
  for (const char c : arg) {
    if (c == '"' || c == '`' || c == '$') {
      quoted += "\\\\";
      quoted += c;
    } else if (c == '\\') {
      quoted += "\\\\\\\\";
    } else if (c == '%') {
      quoted += "%%";
    } else {
      quoted += c;
    }
  }
  quoted += '"';
  return quoted;
}

std::expected<void, Error> write_file(const std::filesystem::path& path, const std::string& text) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) {
    return std::unexpected(Error{Code::Io, path.parent_path().string() + ": " + ec.message()});
  }
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      return std::unexpected(Error{Code::Io, "no se pudo escribir " + tmp.string()});
    }
  }
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    return std::unexpected(Error{Code::Io, path.string() + ": " + ec.message()});
  }
  return {};
}

// `text` with `key=value` set in the group "[Default Applications]".
std::string with_default(const std::string& text, const std::string& key, const std::string& value) {
  constexpr std::string_view kGroup = "[Default Applications]";
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  const std::string entry = key + "=" + value;
  std::size_t group = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] == kGroup) {
      group = i;
      break;
    }
  }
  if (group == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) {
      lines.emplace_back();
    }
    lines.emplace_back(kGroup);
    lines.push_back(entry);
  } else {
    std::size_t end = group + 1;
    bool replaced = false;
    for (; end < lines.size() && !lines[end].starts_with('['); ++end) {
      if (lines[end].starts_with(key + "=")) {
        lines[end] = entry;
        replaced = true;
      }
    }
    if (!replaced) {
      while (end > group + 1 && lines[end - 1].empty()) {
        --end;
      }
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(end), entry);
    }
  }
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::expected<XdgFolders, Error> xdg_folders_from_environment() {
  const char* home = std::getenv("HOME");
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const bool has_home = home != nullptr && *home == '/';
  XdgFolders folders;
  if (data != nullptr && *data == '/') {
    folders.data_home = data;
  } else if (has_home) {
    folders.data_home = std::filesystem::path(home) / ".local" / "share";
  }
  if (config != nullptr && *config == '/') {
    folders.config_home = config;
  } else if (has_home) {
    folders.config_home = std::filesystem::path(home) / ".config";
  }
  if (folders.data_home.empty() || folders.config_home.empty()) {
    return std::unexpected(Error{Code::Io, "HOME no está definido"});
  }
  return folders;
}

std::expected<std::filesystem::path, Error> current_executable() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) {
    return std::unexpected(Error{Code::Io, "/proc/self/exe: " + ec.message()});
  }
  return exe;
}

std::expected<std::string, Error> desktop_entry_text(const UrlSchemeRegistration& registration) {
  if (registration.schemes.empty()) {
    return std::unexpected(invalid("sin esquemas"));
  }
  for (const std::string& scheme : registration.schemes) {
    if (!valid_scheme(scheme)) {
      return std::unexpected(invalid("esquema " + scheme));
    }
  }
  const std::string exe = registration.executable.string();
  if (exe.empty() || has_control(exe) || has_control(registration.product_name)) {
    return std::unexpected(invalid("ruta o nombre con caracteres de control"));
  }
  std::string text = "[Desktop Entry]\nType=Application\nName=";
  text += registration.product_name;
  text += "\nExec=";
  text += exec_argument(exe);
  text += " %u\nTerminal=false\nNoDisplay=true\nMimeType=";
  for (const std::string& scheme : registration.schemes) {
    text += "x-scheme-handler/" + scheme + ";";
  }
  text += '\n';
  return text;
}

std::expected<void, Error> register_url_schemes(const UrlSchemeRegistration& registration) {
  auto entry = desktop_entry_text(registration);
  if (!entry) {
    return std::unexpected(entry.error());
  }
  if (registration.desktop_file_name.empty() || registration.desktop_file_name.find('/') != std::string::npos ||
      !registration.desktop_file_name.ends_with(".desktop")) {
    return std::unexpected(invalid("nombre de archivo " + registration.desktop_file_name));
  }
  const auto applications = registration.folders.data_home / "applications";
  if (auto written = write_file(applications / registration.desktop_file_name, *entry); !written) {
    return written;
  }
  const std::filesystem::path mimeapps = registration.folders.config_home / "mimeapps.list";
  std::string list = read_text(mimeapps);
  for (const std::string& scheme : registration.schemes) {
    list = with_default(list, "x-scheme-handler/" + scheme, registration.desktop_file_name + ";");
  }
  return write_file(mimeapps, list);
}

}  // namespace qv::shell
