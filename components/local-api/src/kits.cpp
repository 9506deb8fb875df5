// qv/local_api/kits.cpp - finding, checking, reading and answering a kit's files.
#include "qv/local_api/kits.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include <boost/url/pct_string_view.hpp>

#include "qv/local_api/envelope.hpp"
#include "qv/local_api/routes.hpp"
#include "qv/local_api/state.hpp"
#include "qv/log/log.hpp"

namespace qv::local_api {
namespace {

namespace fs = std::filesystem;

// Answers requests for a kit's files over HTTP. A handler decodes the path parameters and passes
// them to serve_kit_file, which asks the installed source for the kit's folder and entry file,
// reads the file on the runtime's blocking side and adds the headers. An unset source, an unknown
// slug and an unreadable file all end in the same not-found answer, so a client cannot tell them
// apart. The source is shared through LocalApiState and has to be set before kits can be found.
constexpr log::Target kLog{"local_api"};

struct ContentType {
  std::string_view extension;
  std::string_view type;
};

// Extensions are lower case and without the dot. The last entry must stay the fallback, since
// kit_content_type returns it by position, and the array size must match the entries: a size too
// large would leave an empty type at the back.
constexpr std::array<ContentType, 22> kContentTypes = {{
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"html", "text/html; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"txt", "text/plain; charset=utf-8"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"svg", "image/svg+xml"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"mp3", "audio/mpeg"},
    {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},
    {"mp4", "video/mp4"},
    {"webm", "video/webm"},
    {"wasm", "application/wasm"},
    {"", "application/octet-stream"},
}};

// The text is validated before decoding, so a broken escape such as "%zz" gives none.
std::optional<std::string> percent_decoded(std::string_view text) {
  const auto parsed = boost::urls::make_pct_string_view(text);
  if (!parsed) return std::nullopt;
  return parsed->decode();
}

// True when every component of `folder` begins `file`.
bool lies_inside(const fs::path& file, const fs::path& folder) {
  // Compares whole components, not characters: /kits/ab/x is not inside /kits/a, though its text
  // begins the same way. The folder itself does not count as inside either, because something of
  // the file must be left over.
  const auto [folder_end, file_at] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
  return folder_end == folder.end() && file_at != file.end();
}

// slug and requested are taken by value so that they live in the coroutine frame across the
// suspension; state and runtime are references and must outlive it.
boost::asio::awaitable<Response> serve_kit_file(LocalApiState& state, async::Runtime& runtime, std::string slug,
                                                std::optional<std::string> requested) {
  const std::shared_ptr<KitFilesSource> source = state.kit_files.get();
  std::optional<KitLocation> kit;
  if (source) kit = source->lookup(slug);
  if (!kit) co_return not_found_fallback();
  // An absent request means the kit's entry file, while an empty one stays empty and is refused by
  // read_kit_file.
  std::string path = requested ? *requested : kit->entry;
  std::optional<std::string> bytes;
  try {
    // Capturing by reference works because this frame stays suspended, with kit and path in it,
    // until the read has finished.
    bytes = co_await runtime.run_blocking([&kit, &path] { return read_kit_file(kit->folder, path); });
  } catch (const std::exception&) {
    bytes.reset();
  }
  if (!bytes) co_return not_found_fallback();
  Response response;
  response.set_header("content-type", std::string(kit_content_type(path)));
  // Under no-cache a browser may keep the file but must revalidate it before reuse.
  response.set_header("cache-control", "no-cache");
  // Keeps browsers to the declared type, which matters for files that fall back to
  // application/octet-stream.
  response.set_header("x-content-type-options", "nosniff");
  response.body = std::move(*bytes);
  co_return response;
}

// The decoded path parameter `name`; none when it is absent, or empty when it does not decode
// (which no file matches).
std::optional<std::string> param(const PathParams& params, std::string_view name) {
  const auto found = params.find(name);
  if (found == params.end()) return std::nullopt;
  return percent_decoded(found->second).value_or(std::string());
}

}  // namespace

bool set_kit_files_source(LocalApiState& state, std::shared_ptr<KitFilesSource> source) {
  if (state.kit_files.set(std::move(source))) return true;
  kLog.warn("local_api.kit_files.already_set");
  return false;
}

// Only ASCII letters are lowered: "img/Logo.PNG" becomes "png" and gives image/png. The last dot
// of the whole path counts, so "v1.2/readme" looks up "2/readme", matches nothing and gets the
// fallback.
std::string_view kit_content_type(std::string_view path) {
  const auto dot = path.rfind('.');
  std::string extension;
  if (dot != std::string_view::npos) {
    for (const char c : path.substr(dot + 1)) extension += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (const ContentType& known : kContentTypes) {
    if (!known.extension.empty() && known.extension == extension) return known.type;
  }
  return kContentTypes.back().type;
}

std::optional<std::string> read_kit_file(const fs::path& folder, std::string_view path) {
  if (path.empty()) return std::nullopt;
  // The explicit length of 3 brings the NUL into the set; without it the literal would end before
  // it. Backslash and colon are refused because Windows reads them as a separator and as a drive
  // or stream mark.
  if (path.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos) return std::nullopt;
  std::vector<std::string_view> pieces;
  for (std::string_view rest = path;;) {
    const auto slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    // An empty piece means a leading, trailing or doubled slash, so "/a", "a/" and "a//b" are
    // refused, as is "css/../x" at its second piece.
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    pieces.push_back(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::error_code error;
  const fs::path root = fs::canonical(folder, error);
  if (error) return std::nullopt;
  fs::path joined = root;
  for (const std::string_view piece : pieces) joined /= fs::path(std::string(piece));
  // Resolves symbolic links and fails when the file does not exist. The containment test must come
  // after it and compare two canonical paths, otherwise a link inside the folder could lead out of
  // it unnoticed.
  const fs::path file = fs::canonical(joined, error);
  if (error || !lies_inside(file, root) || !fs::is_regular_file(file, error)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // An empty file gives an empty string, which is served, unlike none, which becomes not found.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

Handler kit_entry_handler(LocalApiState& state, async::Runtime& runtime) {
  // The lambda is itself a coroutine and reads its captures through the Handler, so the Handler
  // must stay alive until the answer is complete.
  return [&state, &runtime](Request&, const PathParams& params) -> boost::asio::awaitable<Response> {
    co_return co_await serve_kit_file(state, runtime, param(params, "slug").value_or(std::string()), std::nullopt);
  };
}

Handler kit_file_handler(LocalApiState& state, async::Runtime& runtime) {
  return [&state, &runtime](Request&, const PathParams& params) -> boost::asio::awaitable<Response> {
    // A missing path becomes an empty string and not none, so this route answers not found instead
    // of the entry file.
    const std::optional<std::string> path = param(params, "path");
    co_return co_await serve_kit_file(state, runtime, param(params, "slug").value_or(std::string()),
                                      path.value_or(std::string()));
  };
}

}  // namespace qv::local_api
