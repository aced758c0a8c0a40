"use strict";
// Starts the built program for a page test: scratch HOME, data, config and
// runtime folders, the loopback test bridge on a free port with a token made
// for this run, and its output kept. The display and sound server are the
// ones in the environment (scripts/with-desktop gives each test run its own).
const crypto = require("node:crypto");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn } = require("node:child_process");
const { BINARY_DIR, TEST_BRIDGE_BUILT } = require("./paths");

// Why the real program cannot be run here, or null when it can. A test that
// starts a display of its own where none is given (x_window's useDisplay)
// passes {ownDisplay: true}.
function realSkipReason({ ownDisplay = false } = {}) {
  if (!process.env.DISPLAY && !ownDisplay) return "needs a display: run under scripts/with-desktop";
  if (!TEST_BRIDGE_BUILT) return "the program was built without the test bridge: configure with -DBRIVET_TEST_BRIDGE=ON";
  if (!fs.existsSync(path.join(BINARY_DIR, "brivet"))) return `no program at ${path.join(BINARY_DIR, "brivet")}: build it first`;
  return null;
}

class RealBrivet {
  constructor({ settings, env = {}, scratch } = {}) {
    this.scratch = scratch || fs.mkdtempSync(path.join(os.tmpdir(), "brivet-page-test-"));
    this.ownsScratch = !scratch;
    this.home = path.join(this.scratch, "home");
    this.data = path.join(this.scratch, "data");
    this.runtime = path.join(this.scratch, "runtime");
    this.clipDir = path.join(this.home, "Videos", "Brivet");
    fs.mkdirSync(this.clipDir, { recursive: true });
    fs.mkdirSync(path.join(this.data, "com.tamso.brivet"), { recursive: true });
    fs.mkdirSync(this.runtime, { recursive: true, mode: 0o700 });
    fs.chmodSync(this.runtime, 0o700);
    if (settings !== undefined) {
      const file = path.join(this.data, "com.tamso.brivet", "brivet.toml");
      fs.writeFileSync(file + ".tmp", settings);
      fs.renameSync(file + ".tmp", file);
    }
    this.token = crypto.randomBytes(12).toString("hex");
    this.extraEnv = env;
    this.out = "";
    this.err = "";
    this.child = null;
    this.exited = null;
  }

  env() {
    return {
      ...process.env,
      HOME: this.home,
      LOCALAPPDATA: this.data,
      XDG_CONFIG_HOME: path.join(this.scratch, "config"),
      XDG_DATA_HOME: path.join(this.scratch, "xdgdata"),
      XDG_RUNTIME_DIR: this.runtime,
      NO_COLOR: "1",
      TZ: "UTC",
      BRIVET_TEST_BRIDGE: `0:${this.token}`,
      ...this.extraEnv,
    };
  }

  // Starts the program and waits (up to a minute) until its bridge listens;
  // answers the bridge's base address, ending in "/".
  async start(timeoutMs = 60000) {
    this.child = spawn(path.join(BINARY_DIR, "brivet"), [], {
      cwd: this.home,
      env: this.env(),
      stdio: ["ignore", "pipe", "pipe"],
      detached: true, // its own process group, so its helpers end with it
    });
    this.exited = new Promise((resolve) => this.child.on("exit", (code, signal) => resolve({ code, signal })));
    this.child.stdout.setEncoding("utf8");
    this.child.stderr.setEncoding("utf8");
    this.child.stderr.on("data", (d) => { this.err += d; });
    const port = await new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`brivet's bridge did not listen:\n${this.out}${this.err}`)), timeoutMs);
      const look = () => {
        const m = /test bridge listening on 127\.0\.0\.1:(\d+)/.exec(this.out);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      };
      this.child.stdout.on("data", (d) => {
        this.out += d;
        look();
      });
      this.exited.then(({ code, signal }) => {
        clearTimeout(timer);
        reject(new Error(`brivet ended (code ${code}, signal ${signal}) before its bridge listened:\n${this.out}${this.err}`));
      });
    });
    this.port = port;
    this.base = `http://127.0.0.1:${port}/t/${this.token}/`;
    return this.base;
  }

  // Calls a command as a page of `window` would; answers the bridge's reply
  // {ok, value} or {ok, error}.
  async invoke(cmd, args = {}, window = "main") {
    const res = await fetch(this.base + "invoke", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ cmd, args, window }),
    });
    return res.json();
  }

  // Ends the program (TERM, then KILL after 10 s) and removes the scratch folders.
  async stop() {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      const signalGroup = (sig) => {
        try {
          process.kill(-this.child.pid, sig);
        } catch (_) {
          // already gone
        }
      };
      signalGroup("SIGTERM");
      const killer = setTimeout(() => signalGroup("SIGKILL"), 10000);
      await this.exited;
      clearTimeout(killer);
    }
    if (this.ownsScratch) fs.rmSync(this.scratch, { recursive: true, force: true });
  }
}

module.exports = { RealBrivet, realSkipReason };
