// qv/shell/page_script.cpp - the injected page interface, with its token and identity filled in.
#include "page_script.hpp"

#include <nlohmann/json.hpp>

namespace qv::shell {
namespace {

constexpr std::string_view kBody = R"JS(
  "use strict";
  const handler = window.webkit.messageHandlers.qvShell;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  let nextListener = 1;
  const post = (message) => handler.postMessage(token + "\n" + JSON.stringify(message));
  const receive = (message) => {
    if (message.kind === "reply") {
      const waiter = pending.get(message.id);
      if (waiter === undefined) return;
      pending.delete(message.id);
      if (message.ok) waiter.resolve(message.result); else waiter.reject(message.error);
      return;
    }
    if (message.kind !== "event") return;
    const callbacks = listeners.get(message.event);
    if (callbacks === undefined) return;
    for (const callback of [...callbacks.values()]) {
      try {
        callback({ event: message.event, payload: message.payload });
      } catch (error) {
        console.error(error);
      }
    }
  };
  const shell = Object.freeze({
    app,
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          post({ kind: "invoke", id, cmd, args: args === undefined ? {} : args });
        } catch (error) {
          pending.delete(id);
          reject(error);
        }
      });
    },
    listen(event, callback) {
      let callbacks = listeners.get(event);
      if (callbacks === undefined) {
        callbacks = new Map();
        listeners.set(event, callbacks);
      }
      const key = nextListener++;
      callbacks.set(key, callback);
      return Promise.resolve(() => { callbacks.delete(key); });
    },
    emit(event, payload) {
      try {
        post({ kind: "emit", event, payload: payload === undefined ? null : payload });
        return Promise.resolve();
      } catch (error) {
        return Promise.reject(error);
      }
    },
  });
  Object.defineProperty(window, "qvShell", { value: shell, enumerable: true });
  Object.defineProperty(window, "__qvShellReceive", { value: receive });
})();
)JS";

}  // namespace

std::string page_script(std::string_view token, const AppIdentity& identity) {
  const nlohmann::json app = {
      {"name", identity.product_name}, {"version", identity.version}, {"identifier", identity.identifier}};
  std::string script = "(() => {\n  const token = ";
  script += nlohmann::json(std::string(token)).dump();
  script += ";\n  const app = Object.freeze(";
  script += app.dump(-1, ' ', true);
  script += ");";
  script += kBody;
  return script;
}

}  // namespace qv::shell
