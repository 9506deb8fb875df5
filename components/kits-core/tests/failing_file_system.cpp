// Test support: the counting, failing and case-folding file-system wrappers.
#include "failing_file_system.hpp"

#include "qv/kits_core/checks.hpp"

namespace qv::kits_core::testing {
namespace {

// Lets a test count file-system calls and make chosen ones fail, or treat names that differ by
// ASCII case as one. A FailingFileSystem method first hands its operation name and path to
// should_fail, and reaches the inner file system when that returns false. Files it opens are
// wrapped too and keep a reference back to it, so reads, writes and syncs share one counter and
// log with the other calls, and the FailingFileSystem must outlive those files. CaselessFileSystem
// counts nothing: it rewrites paths with fold and forwards them.
class FailingInput final : public InputFile {
 public:
  FailingInput(FailingFileSystem& fs, std::unique_ptr<InputFile> inner, std::filesystem::path path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
  // An injected failure returns before the inner read, so buffer is left as it was and the inner
  // file's position does not move.
  std::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> buffer) override {
    if (fs_.should_fail("read", path_)) return std::unexpected(fs_.error);
    return inner_->read(buffer);
  }

 private:
  FailingFileSystem& fs_;
  std::unique_ptr<InputFile> inner_;
  // The path the file was opened with, kept because read takes none; it makes the log line "read
  // <path>".
  std::filesystem::path path_;
};

class FailingOutput final : public OutputFile {
 public:
  FailingOutput(FailingFileSystem& fs, std::unique_ptr<OutputFile> inner, std::filesystem::path path)
      : fs_(fs), inner_(std::move(inner)), path_(std::move(path)) {}
  // An injected failure passes none of the bytes on, so it never leaves a partial write; bytes
  // from earlier successful writes are still in the inner file.
  std::expected<void, std::error_code> write(std::span<const std::uint8_t> bytes) override {
    if (fs_.should_fail("write", path_)) return std::unexpected(fs_.error);
    return inner_->write(bytes);
  }
  // Counted apart from write, so a test can let all the data through and fail just the step that
  // flushes it.
  std::expected<void, std::error_code> sync() override {
    if (fs_.should_fail("sync", path_)) return std::unexpected(fs_.error);
    return inner_->sync();
  }

 private:
  FailingFileSystem& fs_;
  std::unique_ptr<OutputFile> inner_;
  std::filesystem::path path_;
};

}  // namespace

// Counts and logs before deciding, so a call that fails uses up a number too. With fail_at 3, the
// third call raises calls_ to 3 and fails; the fourth raises it to 4 and goes through unless one
// of the other two conditions matches.
bool FailingFileSystem::should_fail(std::string_view operation, const std::filesystem::path& path) {
  ++calls_;
  // The log grows together with calls_, so call k is at index k - 1. The line must be added before
  // the return below, which compares fail_call with log_.back().
  log_.push_back(std::string(operation) + " " + path.string());
  return calls_ == fail_at || operation == fail_operation || log_.back() == fail_call;
}

// A macro because it has to return from the method that uses it. std::unexpected converts to the
// std::expected of whichever method that is, so one definition serves all the value types here.
#define QV_FAIL_OR(operation, path)                                      \
  if (should_fail(operation, path)) return std::unexpected(error)

std::expected<EntryType, std::error_code> FailingFileSystem::entry_type(const std::filesystem::path& path) {
  QV_FAIL_OR("entry_type", path);
  return inner_.entry_type(path);
}
std::expected<EntryType, std::error_code> FailingFileSystem::followed_type(const std::filesystem::path& path) {
  QV_FAIL_OR("followed_type", path);
  return inner_.followed_type(path);
}
std::expected<std::optional<FileIdentity>, std::error_code> FailingFileSystem::identity(
    const std::filesystem::path& path) {
  QV_FAIL_OR("identity", path);
  return inner_.identity(path);
}
std::expected<void, std::error_code> FailingFileSystem::create_directories(const std::filesystem::path& path) {
  QV_FAIL_OR("create_directories", path);
  return inner_.create_directories(path);
}
std::expected<void, std::error_code> FailingFileSystem::create_directory(const std::filesystem::path& path) {
  QV_FAIL_OR("create_directory", path);
  return inner_.create_directory(path);
}
std::expected<std::vector<std::string>, std::error_code> FailingFileSystem::list_directory(
    const std::filesystem::path& path) {
  QV_FAIL_OR("list_directory", path);
  return inner_.list_directory(path);
}
// Opening is one counted call, and each later read on the returned file is another.
std::expected<std::unique_ptr<InputFile>, std::error_code> FailingFileSystem::open_read(
    const std::filesystem::path& path) {
  QV_FAIL_OR("open_read", path);
  auto file = inner_.open_read(path);
  // A real error of the inner file system is passed on unchanged, not replaced by `error`.
  if (!file) return std::unexpected(file.error());
  return std::make_unique<FailingInput>(*this, std::move(*file), path);
}
// When the failure is injected here the inner create_file is not reached, so no empty file is left
// on disk.
std::expected<std::unique_ptr<OutputFile>, std::error_code> FailingFileSystem::create_file(
    const std::filesystem::path& path) {
  QV_FAIL_OR("create_file", path);
  auto file = inner_.create_file(path);
  if (!file) return std::unexpected(file.error());
  return std::make_unique<FailingOutput>(*this, std::move(*file), path);
}
std::expected<std::unique_ptr<OutputFile>, std::error_code> FailingFileSystem::open_append(
    const std::filesystem::path& path) {
  QV_FAIL_OR("open_append", path);
  auto file = inner_.open_append(path);
  if (!file) return std::unexpected(file.error());
  return std::make_unique<FailingOutput>(*this, std::move(*file), path);
}
std::expected<std::uint64_t, std::error_code> FailingFileSystem::file_size(const std::filesystem::path& path) {
  QV_FAIL_OR("file_size", path);
  return inner_.file_size(path);
}
std::expected<void, std::error_code> FailingFileSystem::rename_no_replace(const std::filesystem::path& from,
                                                                          const std::filesystem::path& to) {
  // Logged as "rename", not under the method's name, so fail_operation must be "rename" to hit it.
  // Both paths go into one text, which gives the log line "rename a -> b" for a fail_call to
  // match.
  QV_FAIL_OR("rename", from.string() + " -> " + to.string());
  return inner_.rename_no_replace(from, to);
}
std::expected<void, std::error_code> FailingFileSystem::remove_file(const std::filesystem::path& path) {
  QV_FAIL_OR("remove_file", path);
  return inner_.remove_file(path);
}
std::expected<void, std::error_code> FailingFileSystem::remove_empty_directory(const std::filesystem::path& path) {
  QV_FAIL_OR("remove_empty_directory", path);
  return inner_.remove_empty_directory(path);
}
// One call in the count, however many entries the inner file system removes for it.
std::expected<void, std::error_code> FailingFileSystem::remove_tree(const std::filesystem::path& path) {
  QV_FAIL_OR("remove_tree", path);
  return inner_.remove_tree(path);
}

#undef QV_FAIL_OR

// Lowers only the part after the base: with base "/tmp/T", "/tmp/T/Scripts/Main.lua" becomes
// "/tmp/T/scripts/main.lua". The base keeps its spelling because it names a real folder that the
// inner file system has to find.
std::filesystem::path CaselessFileSystem::fold(const std::filesystem::path& path) const {
  const std::string text = path.string();
  const std::string base = base_.string();
  // Paths that do not start with the base's text go through unchanged.
  if (!text.starts_with(base)) return path;
  return std::filesystem::path(base + ascii_lower(text.substr(base.size())));
}

std::expected<EntryType, std::error_code> CaselessFileSystem::entry_type(const std::filesystem::path& path) {
  return inner_.entry_type(fold(path));
}
std::expected<EntryType, std::error_code> CaselessFileSystem::followed_type(const std::filesystem::path& path) {
  return inner_.followed_type(fold(path));
}
std::expected<std::optional<FileIdentity>, std::error_code> CaselessFileSystem::identity(
    const std::filesystem::path& path) {
  return inner_.identity(fold(path));
}
std::expected<void, std::error_code> CaselessFileSystem::create_directories(const std::filesystem::path& path) {
  return inner_.create_directories(fold(path));
}
std::expected<void, std::error_code> CaselessFileSystem::create_directory(const std::filesystem::path& path) {
  return inner_.create_directory(fold(path));
}
// The names come back as the inner file system stores them, so an entry created through this
// wrapper as "Main.lua" is listed as "main.lua".
std::expected<std::vector<std::string>, std::error_code> CaselessFileSystem::list_directory(
    const std::filesystem::path& path) {
  return inner_.list_directory(fold(path));
}
std::expected<std::unique_ptr<InputFile>, std::error_code> CaselessFileSystem::open_read(
    const std::filesystem::path& path) {
  return inner_.open_read(fold(path));
}
std::expected<std::unique_ptr<OutputFile>, std::error_code> CaselessFileSystem::create_file(
    const std::filesystem::path& path) {
  return inner_.create_file(fold(path));
}
std::expected<std::unique_ptr<OutputFile>, std::error_code> CaselessFileSystem::open_append(
    const std::filesystem::path& path) {
  return inner_.open_append(fold(path));
}
std::expected<std::uint64_t, std::error_code> CaselessFileSystem::file_size(const std::filesystem::path& path) {
  return inner_.file_size(fold(path));
}
// Both ends are folded, so a rename below the base that changes nothing but ASCII case reaches the
// inner file system with the same path twice.
std::expected<void, std::error_code> CaselessFileSystem::rename_no_replace(const std::filesystem::path& from,
                                                                           const std::filesystem::path& to) {
  return inner_.rename_no_replace(fold(from), fold(to));
}
std::expected<void, std::error_code> CaselessFileSystem::remove_file(const std::filesystem::path& path) {
  return inner_.remove_file(fold(path));
}
std::expected<void, std::error_code> CaselessFileSystem::remove_empty_directory(const std::filesystem::path& path) {
  return inner_.remove_empty_directory(fold(path));
}
std::expected<void, std::error_code> CaselessFileSystem::remove_tree(const std::filesystem::path& path) {
  return inner_.remove_tree(fold(path));
}

}  // namespace qv::kits_core::testing
