"use strict";
// The cloud tests' local HTTPS peers for page tests against the real
// program: a test CA and server certificate made with openssl, the
// SigV4-checking S3 store front and the recording peer (Discord, the share
// registry), each a Node child on 127.0.0.1 that prints "listening <port>".
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { spawn, execFileSync } = require("node:child_process");
const { SOURCE_DIR } = require("../support/paths");

const PEERS_DIR = path.join(SOURCE_DIR, "tests", "cloud", "peers");

function peersSkipReason() {
  if (!fs.existsSync(path.join(SOURCE_DIR, "node_modules", "s3rver"))) return "needs the test peers' npm packages: run scripts/setup";
  try {
    execFileSync("openssl", ["version"], { stdio: "ignore" });
  } catch (_) {
    return "needs the openssl program (scripts/setup installs it)";
  }
  return null;
}

// A CA and a certificate for 127.0.0.1, localhost and `names`, in `dir`.
function makePki(dir, names = []) {
  const f = (n) => path.join(dir, n);
  const san = ["IP:127.0.0.1", "DNS:localhost", ...names.map((n) => "DNS:" + n)].join(",");
  fs.writeFileSync(f("server.ext"), `subjectAltName=${san}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  const run = (args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
  run(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", f("ca.key"),
    "-out", f("ca.pem"), "-days", "2", "-subj", "/CN=Brivet Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign"]);
  run(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", f("server.key"),
    "-out", f("server.csr"), "-subj", "/CN=localhost"]);
  run(["x509", "-req", "-in", f("server.csr"), "-CA", f("ca.pem"), "-CAkey", f("ca.key"), "-set_serial", "2", "-days", "2",
    "-out", f("server.pem"), "-extfile", f("server.ext")]);
  return { ca: f("ca.pem"), cert: f("server.pem"), key: f("server.key") };
}

class Peer {
  constructor(child, port) {
    this.child = child;
    this.port = port;
    this.origin = `https://127.0.0.1:${port}`;
  }

  static start(script, args, ca) {
    const child = spawn(process.execPath, [path.join(PEERS_DIR, script), ...args], {
      cwd: SOURCE_DIR,
      stdio: ["pipe", "pipe", "inherit"],
      env: { ...process.env, NODE_EXTRA_CA_CERTS: ca },
    });
    return new Promise((resolve, reject) => {
      let out = "";
      const timer = setTimeout(() => reject(new Error(`${script} did not listen`)), 60000);
      child.stdout.on("data", (d) => {
        out += d;
        const m = /listening (\d+)/.exec(out);
        if (m) {
          clearTimeout(timer);
          resolve(new Peer(child, Number(m[1])));
        }
      });
      child.on("exit", (code) => reject(new Error(`${script} ended with ${code} before listening`)));
    });
  }

  // Queued answers for the next requests: [{status, body, headers}].
  async script(answers) {
    await this.control("POST", "/__control/script", JSON.stringify(answers));
  }

  async log() {
    return JSON.parse(await this.control("GET", "/__control/log"));
  }

  control(method, route, body) {
    const https = require("node:https");
    return new Promise((resolve, reject) => {
      const req = https.request(this.origin + route, { method, rejectUnauthorized: false }, (res) => {
        let text = "";
        res.setEncoding("utf8");
        res.on("data", (d) => { text += d; });
        res.on("end", () => resolve(text));
      });
      req.on("error", reject);
      req.end(body);
    });
  }

  stop() {
    this.child.stdin.end();
    this.child.kill();
  }
}

// A CA and folders for the peers; `stop()` ends every peer and removes them.
class CloudPeers {
  constructor(names = ["discord.com"]) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), "brivet-peers-"));
    this.pki = makePki(this.dir, names);
    this.peers = [];
  }

  // The store front with a "clips" bucket; access key and secret "S3RVER".
  async startStore(buckets = ["clips"]) {
    const peer = await Peer.start("store_front.js", [this.pki.cert, this.pki.key, path.join(this.dir, "store"), ...buckets], this.pki.ca);
    this.peers.push(peer);
    return peer;
  }

  async startRecorder() {
    const peer = await Peer.start("recording_peer.js", [this.pki.cert, this.pki.key], this.pki.ca);
    this.peers.push(peer);
    return peer;
  }

  // The settings file's cloud table for `store`.
  static cloudToml(store, bucket = "clips") {
    return ["[cloud]", "enabled = true", `endpoint = "${store.origin}"`, `bucket = "${bucket}"`,
      'access_key_id = "S3RVER"', 'secret_access_key = "S3RVER"', 'region = "auto"', "pause_while_gaming = false", ""].join("\n");
  }

  stop() {
    for (const peer of this.peers) peer.stop();
    fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

module.exports = { CloudPeers, peersSkipReason };
