"use strict";
// Shared pieces of the Settings tests against the real program (not a test
// file itself): one program with a scratch HOME and, when asked, the
// SigV4-checking S3 peer, one browser, and helpers for the settings file.
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn, execFileSync } = require("node:child_process");
const { RealBrivet, realSkipReason } = require("../support/real_brivet");
const { launchBrowser, openPage, browserSkipReason } = require("../support/browser");
const { SOURCE_DIR } = require("../support/paths");

const MASK = "\u2022".repeat(8);


// Polls `probe` until it answers a truthy value; answers that value.
async function until(probe, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let last;
  while (Date.now() < end) {
    last = await probe();
    if (last) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
}

// The settings document as {table: {key: raw value text}}; entries of an
// array of tables are "name[0]", "name[1]", …; an array written over several
// lines reads as one: ["a", "b"].
function readToml(file) {
  const tables = { "": {} };
  let current = tables[""];
  let open = null; // {key, items} of an array still being read
  const counts = {};
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    if (open) {
      if (line === "]") {
        current[open.key] = `[${open.items.join(", ")}]`;
        open = null;
      } else {
        open.items.push(line.trim().replace(/,$/, ""));
      }
      continue;
    }
    let m = /^\[\[(\w+)\]\]$/.exec(line);
    if (m) {
      counts[m[1]] = (counts[m[1]] || 0) + 1;
      current = tables[`${m[1]}[${counts[m[1]] - 1}]`] = {};
      continue;
    }
    m = /^\[(\w+)\]$/.exec(line);
    if (m) {
      current = tables[m[1]] = {};
      continue;
    }
    m = /^(\w+) = (.*)$/.exec(line);
    if (m && m[2] === "[") open = { key: m[1], items: [] };
    else if (m) current[m[1]] = m[2];
  }
  return tables;
}

// A test CA and a certificate for 127.0.0.1, made with the openssl program.
function makePki(dir) {
  const run = (args) => execFileSync("openssl", args, { stdio: "pipe" });
  const f = (name) => path.join(dir, name);
  fs.writeFileSync(f("server.ext"), "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", f("ca.key"),
    "-out", f("ca.pem"), "-days", "2", "-subj", "/CN=Brivet Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign"]);
  run(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", f("server.key"),
    "-out", f("server.csr"), "-subj", "/CN=localhost"]);
  run(["x509", "-req", "-in", f("server.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-set_serial", "2",
    "-days", "2", "-out", f("server.pem"), "-extfile", f("server.ext")]);
  return { ca: f("ca.pem"), cert: f("server.pem"), key: f("server.key") };
}

// A child that prints a line matching `pattern` once it is ready.
function startChild(cmd, args, pattern, options = {}) {
  const child = spawn(cmd, args, { stdio: ["pipe", "pipe", "pipe"], ...options });
  let out = "";
  const ready = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${cmd} did not start: ${out}`)), 30000);
    child.stdout.on("data", (d) => {
      out += d;
      const m = pattern.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m);
      }
    });
    child.on("exit", (code) => reject(new Error(`${cmd} ended with ${code}: ${out}`)));
  });
  return { child, ready };
}

function stopChild(child) {
  if (child && child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
}

// Keeps every toast's text ("bad: " before an error's) in window.__toastLog
// and every showing of the saved notice in window.__savedLog, also after
// they have timed out. Runs in the page before its scripts.
function logToasts() {
  window.__toastLog = [];
  window.__savedLog = [];
  document.addEventListener("DOMContentLoaded", () => {
    const hud = document.getElementById("saved-hud");
    new MutationObserver(() => {
      if (!hud.classList.contains("hidden")) window.__savedLog.push(document.getElementById("saved-hud-text").textContent);
    }).observe(hud, { attributes: true, attributeFilter: ["class"] });
    new MutationObserver((records) => {
      for (const record of records) {
        for (const node of record.addedNodes) {
          if (!node.classList || !node.classList.contains("toast")) continue;
          const text = node.querySelector(".toast-text");
          window.__toastLog.push((node.classList.contains("bad") ? "bad: " : "") + (text ? text.textContent : node.textContent));
        }
      }
    }).observe(document.getElementById("toasts"), { childList: true });
  });
}

// Presses Save and waits for its toasts; answers them.
async function saveForm(page) {
  // A save's toast that names settings waiting for a restart stays up and
  // lies over the Save button; the log keeps its text.
  const before = await page.evaluate(() => {
    document.querySelectorAll("#toasts .toast").forEach((t) => t.remove());
    return window.__toastLog.length;
  });
  await page.click("#settings-save");
  await page.waitForFunction((n) => window.__toastLog.length > n
    && !document.getElementById("settings-save").disabled, before, { timeout: 30000 });
  return page.evaluate((n) => window.__toastLog.slice(n), before);
}

async function openDetails(page, id) {
  await page.evaluate((i) => { document.getElementById(i).closest("details").open = true; }, id);
}

// The program, the browser and (with {store: true}) the S3 peer for one test
// file, started in before() and ended in after(). Pass `session.skip` to
// each test.
function useSettingsSession(test, { store = false } = {}) {
  const session = {
    skip: realSkipReason() || browserSkipReason() || false,
    scratch: null, brivet: null, browser: null, storePort: null,
    settingsFile() {
      return path.join(this.brivet.data, "com.tamso.brivet", "brivet.toml");
    },
    async call(cmd, args = {}) {
      const reply = await this.brivet.invoke(cmd, args);
      if (!reply.ok) throw new Error(`${cmd}: ${reply.error}`);
      return reply.value;
    },
    // The real page with Settings showing and loaded.
    async openSettings(size = {}) {
      const opened = await openPage(this.browser, this.brivet.base,
        { fake: false, beforeLoad: (page) => page.addInitScript(logToasts), ...size });
      await opened.page.click('.rail [data-view="settings"]');
      await opened.page.waitForFunction(() => savedConfig !== null, null, { timeout: 30000 });
      return opened;
    },
  };
  let peer = null;
  test.before(async () => {
    if (session.skip) return;
    session.scratch = fs.mkdtempSync(path.join(os.tmpdir(), "brivet-settings-real-"));
    const env = {};
    if (store) {
      const pki = makePki(session.scratch);
      peer = startChild("node", [path.join(SOURCE_DIR, "tests/cloud/peers/store_front.js"), pki.cert, pki.key,
        path.join(session.scratch, "store"), "clips"], /listening (\d+)/);
      session.storePort = (await peer.ready)[1];
      Object.assign(env, { BRIVET_CA_BUNDLE: pki.ca, https_proxy: "", HTTPS_PROXY: "" });
    }
    session.brivet = new RealBrivet({ env });
    await session.brivet.start();
    session.browser = await launchBrowser();
  });
  test.after(async () => {
    if (session.browser) await session.browser.close();
    if (session.brivet) await session.brivet.stop();
    if (peer) stopChild(peer.child);
    if (session.scratch) fs.rmSync(session.scratch, { recursive: true, force: true });
  });
  return session;
}

module.exports = { MASK, until, readToml, startChild, stopChild, saveForm, openDetails, useSettingsSession };
