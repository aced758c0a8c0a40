// Runs inside the page before its own scripts (a Playwright init script): a
// scripted stand-in for the program's bridge. Command tables come from
// tests/ui/support/fakes/*.js, each a script that calls __fakeBridge.define.
// Like the real bridge, a command rejects with one plain string, and an
// unknown command rejects with the dispatcher's "Command {} not found".
(() => {
  "use strict";
  const commands = Object.create(null);
  const delays = Object.create(null);
  const calls = [];
  const listeners = new Map();
  let nextListener = 1;
  const asText = (err) => (typeof err === "string" ? err : String(err && err.message !== undefined ? err.message : err));
  const copy = (value) => (value === undefined ? null : JSON.parse(JSON.stringify(value)));

  const fake = {
    // Shared, mutable state the command tables may keep (a fake clip list, …).
    state: {},
    calls,
    // Adds or replaces commands: each entry is a function (args, fake) → value
    // or promise (throw or reject a string to fail), or a plain value.
    define(table) {
      Object.assign(commands, table);
    },
    answer(cmd, value) {
      commands[cmd] = () => value;
    },
    reject(cmd, text) {
      commands[cmd] = () => {
        throw String(text);
      };
    },
    // Holds every later answer of `cmd` for `ms` milliseconds (page timers, so
    // a fake clock controls it too).
    delay(cmd, ms) {
      delays[cmd] = ms;
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
    emit(event, payload) {
      const handlers = listeners.get(event);
      if (!handlers) return 0;
      for (const handler of [...handlers.values()]) handler({ event, payload: copy(payload) });
      return handlers.size;
    },
    listenerCount(event) {
      const handlers = listeners.get(event);
      return handlers ? handlers.size : 0;
    },
  };

  const bridge = {
    invoke(cmd, args) {
      const name = String(cmd);
      calls.push({ cmd: name, args: copy(args === undefined ? {} : args), at: Date.now() });
      const run = () => new Promise((resolve, reject) => {
        if (!(name in commands)) {
          reject(`Command ${name} not found`);
          return;
        }
        const handler = commands[name];
        try {
          const value = typeof handler === "function" ? handler(args === undefined ? {} : args, fake) : handler;
          Promise.resolve(value).then((v) => resolve(copy(v)), (e) => reject(asText(e)));
        } catch (e) {
          reject(asText(e));
        }
      });
      const ms = delays[name];
      return ms ? new Promise((r) => setTimeout(r, ms)).then(run) : run();
    },
    listen(event, handler) {
      const id = nextListener++;
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Map());
      listeners.get(name).set(id, handler);
      return Promise.resolve(() => {
        const handlers = listeners.get(name);
        if (handlers) handlers.delete(id);
      });
    },
    convertFileSrc(path) {
      const parts = String(path).split("/").filter((p, i) => i > 0 || p !== "");
      return "/asset/" + parts.map(encodeURIComponent).join("/");
    },
  };
  Object.defineProperty(window, "__fakeBridge", { value: fake });
  Object.defineProperty(window, "__BRIVET__", { value: Object.freeze(bridge) });
})();
