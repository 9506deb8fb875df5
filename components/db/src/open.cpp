// qv/db/open.cpp - the opening sequence of the store and the temporary fallback store.
#include "qv/db/open.hpp"

#include <cctype>
#include <string>
#include <system_error>
#include <utility>

#include "database_core.hpp"
#include "private_file.hpp"
#include "qv/async/thread.hpp"
#include "qv/db/migrate.hpp"
#include "qv/log/private_folder.hpp"
#include "qv/text/ids.hpp"
#include "writer_loop.hpp"
#include "writer_options.hpp"

namespace qv::db {

namespace {

bool equals_ignoring_ascii_case(std::string_view text, std::string_view expected) {
  if (text.size() != expected.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(expected[i]))) {
      return false;
    }
  }
  return true;
}

std::expected<void, Error> enable_wal(Connection& connection) {
  auto statement = connection.prepare("PRAGMA journal_mode=WAL");
  if (!statement) {
    return std::unexpected(statement.error());
  }
  auto row = statement->step();
  if (!row) {
    return std::unexpected(row.error());
  }
  const std::string mode = *row ? statement->column_text(0) : std::string();
  if (!equals_ignoring_ascii_case(mode, "wal")) {
    return std::unexpected(Error{Code::JournalMode, mode});
  }
  return {};
}

}  // namespace

namespace detail {

std::expected<Database, Error> open_database(const std::filesystem::path& path, async::Runtime& runtime,
                                             const OpenOptions& options, WriterOptions writer) {
  if (auto folders = log::create_private_folder(path.parent_path()); !folders) {
    return std::unexpected(Error{Code::Io, folders.error()});
  }
  // SQLite gives the -wal and -shm files the mode of the store's file. ":memory:" names no file.
  if (path != ":memory:") {
    if (auto file = create_private_file(path); !file) return std::unexpected(file.error());
  }
  auto connection = Connection::open(path, OpenMode::ReadWriteCreate);
  if (!connection) {
    return std::unexpected(connection.error());
  }
  // A file this agent cannot migrate is refused before the journal mode (which rewrites the
  // header of a file in another mode) or anything else touches it.
  if (auto version = check_schema_version(*connection, options.migrations.size()); !version) {
    return std::unexpected(version.error());
  }
  if (auto wal = enable_wal(*connection); !wal) {
    return std::unexpected(wal.error());
  }
  // Must run before migrate() opens its transaction: SQLite ignores a change of foreign_keys while
  // one is open.
  if (auto pragmas = connection->execute_script("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; PRAGMA temp_store = MEMORY"); !pragmas) {
    return std::unexpected(pragmas.error());
  }
  if (auto migrated = migrate(*connection, options.migrations); !migrated) {
    return std::unexpected(migrated.error());
  }

  auto [sender, receiver] = async::bounded<JobPtr>(kWriteQueueCapacity);
  // The core keeps the sender and the thread below takes the receiver. The lambda does not capture
  // the core, so the writer does not keep it alive and the last handle can still close the queue.
  auto core = std::make_shared<DatabaseCore>(path, runtime, std::move(sender));
  try {
    core->writer = async::start_thread("sqlite-writer", [connection = std::move(*connection),
                                                         receiver = std::move(receiver),
                                                         settings = std::move(writer)]() mutable {
      run_writer(std::move(connection), std::move(receiver), std::move(settings));
    });
  } catch (const std::system_error& failure) {
    // No thread was started, so core->writer is not joinable and the core's destructor has nothing
    // to wait for.
    return std::unexpected(Error{Code::Io, std::string("no se pudo iniciar el hilo sqlite-writer: ") + failure.what()});
  }
  return DatabaseFactory::make(std::move(core));
}

}  // namespace detail

std::expected<Database, Error> open_database(const std::filesystem::path& path, async::Runtime& runtime,
                                             const OpenOptions& options) {
  return detail::open_database(path, runtime, options, detail::WriterOptions{});
}

std::expected<Database, Error> open_fallback_database(async::Runtime& runtime, const OpenOptions& options) {
  std::error_code error;
  // The error_code overload reports a missing temporary folder as a value instead of throwing.
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) {
    return std::unexpected(Error{Code::Io, "carpeta temporal: " + error.message()});
  }
  // A version-7 id: the folders of successive fallbacks sort by when they were made.
  const std::filesystem::path folder = temp / ("quorvane-fallback-" + text::UuidGenerator().v7().to_string());
  // The folder name is new on each call, so the store starts empty and runs all the migrations;
  // open_database() creates the folder.
  return open_database(folder / "agent.db", runtime, options);
}

}  // namespace qv::db
