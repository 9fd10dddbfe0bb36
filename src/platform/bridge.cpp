/*
 * Builds the page script of the bridge and runs the host side of each call. The page keeps a table
 * of pending promises keyed by an increasing id and sends {id, method, params} through the `post`
 * expression. The answer script built here calls `_settle`, which resolves or rejects the promise
 * with that id. The host looks an operation up by name and runs it on a detached thread, so
 * `answer` is called from that thread, not the caller's.
 */
#include "platform/bridge.h"

#include <thread>

#include "platform/script_text.h"

namespace suiheng::platform {

std::string bridge_script(const HostOperations& ops, std::string_view post) {
    // The names are embedded as a JSON array, so the page builds one api function per entry of
    // `ops`.
    nlohmann::json names = nlohmann::json::array();
    for (const auto& op : ops) {
        names.push_back(op.first);
    }
    // The early return keeps a second injection from replacing the pending table. `_settle` is
    // defined without writable or enumerable flags, so page code cannot reassign it. `post` is
    // spliced in as written and called with the JSON text; if it throws, the pending entry is
    // removed and the promise rejects at once.
    return R"JS((function () {
  if (window.deskhost) { return; }
  var pending = {}, seq = 0, api = {};
  var host = { api: api, ready: false };
  Object.defineProperty(host, '_settle', { value: function (id, ok, value) {
    var p = pending[id];
    if (!p) { return; }
    delete pending[id];
    if (ok) { p.resolve(value); } else { p.reject(new Error(String(value))); }
  } });
  window.deskhost = host;
  function call(method, params) {
    return new Promise(function (resolve, reject) {
      var id = ++seq;
      pending[id] = { resolve: resolve, reject: reject };
      try {
        )JS" + std::string(post) +
           R"JS((JSON.stringify({ id: id, method: method, params: params }));
      } catch (e) {
        delete pending[id];
        reject(new Error('桥接调用失败：' + ((e && e.message) || e)));
      }
    });
  }
  var names = )JS" + script_literal(names) +
           R"JS(;
  function attach() {
    names.forEach(function (n) {
      api[n] = function () { return call(n, Array.prototype.slice.call(arguments)); };
    });
    host.ready = true;
    window.dispatchEvent(new Event('deskhostready'));
  }
  function later() { setTimeout(attach, 0); }
  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', later, { once: true });
  } else { later(); }
})();)JS";
}

void dispatch_message(std::string_view text, const HostOperations& ops,
                      std::function<void(const std::string& script)> answer) {
    nlohmann::json msg = nlohmann::json::parse(text, nullptr, false);
    // Without an integer id there is no promise to settle, so such messages are dropped. A missing
    // or non-string method becomes "", and non-array params become [], and these calls are still
    // answered.
    if (!msg.is_object() || !msg.contains("id") || !msg["id"].is_number_integer()) {
        return;
    }
    long long id = msg["id"].get<long long>();
    std::string method = msg.contains("method") && msg["method"].is_string() ? msg["method"].get<std::string>() : "";
    nlohmann::json params = msg.contains("params") && msg["params"].is_array() ? msg["params"] : nlohmann::json::array();
    HostOperation op;
    // The loop does not stop at a match, so when names repeat the last entry wins.
    for (const auto& entry : ops) {
        if (entry.first == method) {
            op = entry.second;
        }
    }
    // The thread holds its own copies of id, method, params, operation and answer, so nothing
    // refers to `text` or `ops` after this returns.
    std::thread([id, method, params = std::move(params), op = std::move(op), answer = std::move(answer)] {
        bool ok = true;
        nlohmann::json value;
        if (!op) {
            ok = false;
            value = "没有这个操作：" + method;
        } else {
            try {
                value = op(params);
            } catch (const std::exception& e) {
                ok = false;
                value = e.what();
            } catch (...) {
                ok = false;
                value = "未知错误";
            }
        }
        // The guard on window.deskhost makes the settle script do nothing on a page without the
        // bridge. An error message travels as a script literal and becomes the Error text on the
        // page.
        answer("window.deskhost&&window.deskhost._settle(" + std::to_string(id) + "," + (ok ? "true," : "false,") +
               script_literal(value) + ")");
    }).detach();
}

}  // namespace suiheng::platform
