#include "platform/linux/bridge_script.hpp"

#include "base/json.hpp"

namespace brivet {

namespace {

// Shared by both transports: event listeners and path conversion.
constexpr const char* kCommon = R"JS(
  const listeners = new Map();
  let nextListener = 1;
  const deliver = (event, payload) => {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const handler of [...handlers.values()]) {
      try { handler({ event, payload }); } catch (err) { console.error(err); }
    }
  };
  const addListener = (event, handler) => {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return () => { const handlers = listeners.get(event); if (handlers) handlers.delete(id); };
  };
  const encodePath = (path) => String(path).split("/").map(encodeURIComponent).join("/");
  const isBytes = (args) => args instanceof ArrayBuffer || ArrayBuffer.isView(args);
  const settle = (reply) => { if (reply.ok) return reply.value; throw reply.error; };
)JS";

}  // namespace

// media_base goes into the script as a JSON string literal, so any characters in it stay inside
// the string.
std::string webkit_bridge_script(const std::string& media_base) {
    // invoke treats a rejection carrying JSON {ok, value or error} as the answer, and a plain
    // resolve as a failure. convertFileSrc sends video file names to mediaBase when it is set, and
    // everything else to kAssetOrigin. Each path segment is URI-encoded with the slashes kept, so
    // "/clips/a b.mp4" becomes mediaBase + "/clips/a%20b.mp4".
    return std::string(
               "(() => {\n  \"use strict\";\n"
               "  if (window.__BRIVET__ || location.protocol !== \"brivet:\" || location.host !== \"app\") "
               "return;\n") +
           "  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.brivet;\n"
           "  if (!channel) return;\n" +
           kCommon + R"JS(
  Object.defineProperty(window, "__BRIVET_EVENT__", { value: deliver });
  // The media player cannot load the asset scheme: videos come from the loopback media server.
  const mediaBase = )JS" +
           to_json_text(Json(media_base)) + R"JS(;
  const mediaFile = /\.(mp4|m4v|mov|webm|mkv)$/i;
  const bridge = {
    invoke(cmd, args) {
      const bytes = isBytes(args);
      const message = JSON.stringify({ cmd: String(cmd), args: bytes ? {} : (args === undefined ? {} : args), bytes });
      // The program sends every answer as the text of a rejected reply (it
      // makes no script values for its answers).
      return channel.postMessage(message).then(
        () => { throw "no answer"; },
        (e) => {
          let reply;
          try { reply = JSON.parse(e && e.message); } catch (_) { throw String(e && e.message || e); }
          if (!reply || typeof reply.ok !== "boolean") throw String(e && e.message || e);
          return settle(reply);
        });
    },
    listen(event, handler) { return Promise.resolve(addListener(String(event), handler)); },
    convertFileSrc(path) {
      return (mediaBase && mediaFile.test(String(path)) ? mediaBase : ")JS" +
           std::string(kAssetOrigin) + R"JS(") + encodePath(path);
    },
  };
  Object.defineProperty(window, "__BRIVET__", { value: Object.freeze(bridge) });
})();
)JS";
}

// base is the page's folder, and label is "overlay" for overlay.html and "main" otherwise. The
// label goes with every invoke and with the events query, so answers and events reach the right
// window. listen resolves only once the single shared EventSource has opened; if it never opens,
// the promise never settles.
std::string http_bridge_script() {
    // Unlike the WebKit variant, this one checks no origin, only whether the bridge is already
    // installed.
    return std::string("(() => {\n  \"use strict\";\n  if (window.__BRIVET__) return;\n") + kCommon + R"JS(
  const base = location.pathname.slice(0, location.pathname.lastIndexOf("/") + 1);
  const label = location.pathname.endsWith("/overlay.html") ? "overlay" : "main";
  let opened = null;
  const open = () => {
    if (!opened) {
      opened = new Promise((resolve) => {
        const source = new EventSource(base + "events?window=" + label);
        source.onopen = () => resolve();
        source.onmessage = (m) => { const e = JSON.parse(m.data); deliver(e.event, e.payload); };
      });
    }
    return opened;
  };
  const bridge = {
    invoke(cmd, args) {
      const bytes = isBytes(args);
      const body = JSON.stringify({ cmd: String(cmd), args: bytes ? {} : (args === undefined ? {} : args), bytes, window: label });
      return fetch(base + "invoke", { method: "POST", headers: { "Content-Type": "application/json" }, body })
        .then((r) => r.json()).then(settle);
    },
    listen(event, handler) {
      const unlisten = addListener(String(event), handler);
      return open().then(() => unlisten);
    },
    convertFileSrc(path) { return base + "asset" + encodePath(path); },
  };
  Object.defineProperty(window, "__BRIVET__", { value: Object.freeze(bridge) });
})();
)JS";
}

// Every directive allows self_source. asset_source is added for images, media and connections.
// Media also takes blob: and any http or https address, inline styles are allowed, and objects,
// frames, base URIs and form targets are all barred.
std::string page_content_security_policy(const std::string& self_source, const std::string& asset_source) {
    const std::string& s = self_source;
    return "default-src " + s + "; script-src " + s + "; style-src " + s + " 'unsafe-inline'; img-src " + s +
           " data: blob: " + asset_source + "; media-src " + s + " blob: https: http: " + asset_source +
           "; connect-src " + s + " " + asset_source + "; font-src " + s +
           " data:; object-src 'none'; frame-src 'none'; base-uri 'none'; "
           "form-action 'none'";
}

}  // namespace brivet
