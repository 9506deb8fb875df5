// qv/roblox_uplink/database_store.hpp - the outbox jobs on the agent's database writer.
//
// `make_database_store` runs each job as one write of `db::Database`: the job always answers the
// writer with success, so whatever it wrote is committed, even when the job itself failed halfway
// (its own outcome travels on its own reply). `create_outbox_schema` sends the schema job the same
// way but as a plain write, rolled back when it fails.
//
// Lives on: any thread; the jobs run on "sqlite-writer".
// Errors: qv::roblox_uplink::UplinkError (StoreUnavailable: "el hilo escritor terminó", "el hilo
// escritor no respondió", or the writer's own failure); the schema job answers its error's text.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "qv/db/database.hpp"
#include "qv/roblox_uplink/store.hpp"

namespace qv::roblox_uplink {

[[nodiscard]] std::shared_ptr<UplinkStore> make_database_store(db::Database database);

// Makes the outbox tables; the error is a display text such as "error de SQLite: ..." or
// "el hilo escritor terminó".
[[nodiscard]] boost::asio::awaitable<std::expected<void, std::string>> create_outbox_schema(db::Database database);

}  // namespace qv::roblox_uplink
