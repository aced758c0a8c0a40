"use strict";
// The parts of a joined script share one scope: a second top-level function of
// the same name silently replaces the first for every caller, and a second
// let/const stops the whole script. Each joined script declares a name once.
//
// The parts also run in name order: code that runs while the script loads
// (not a function body called later) may only use names of its own or of
// earlier parts, so a part's number tells what it can rely on.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { SOURCE_DIR } = require("../support/load_pure");
const { UI_DIR } = require("../support/paths");
const { scanPart } = require("../support/script_scan");

const uiDir = path.join(SOURCE_DIR, "ui");
const scriptFolders = fs.readdirSync(uiDir).filter((name) => name.endsWith(".js.d"));

function partsOf(folder) {
  return fs.readdirSync(path.join(uiDir, folder)).sort()
    .map((name) => ({ name, code: fs.readFileSync(path.join(uiDir, folder, name), "utf8") }));
}

// "part:line name (declared in later part)" for each load-time use of a name
// that a later part declares.
function usesOfLaterNames(parts) {
  const scans = parts.map((part) => ({ ...part, ...scanPart(part.code) }));
  const declaredIn = new Map();
  scans.forEach((part, index) => part.declared.forEach((name) => declaredIn.set(name, index)));
  const found = [];
  scans.forEach((part, index) => {
    for (const use of part.uses) {
      const owner = declaredIn.get(use.name);
      if (owner > index) found.push(`${part.name}:${use.line} ${use.name} (declared in ${scans[owner].name})`);
    }
  });
  return found;
}

test("the joined scripts are found", () => {
  assert.ok(scriptFolders.includes("app.js.d"), scriptFolders.join(", "));
});

for (const folder of scriptFolders) {
  test(`${folder.replace(/\.d$/, "")} declares each top-level name once`, () => {
    const seen = new Map();
    const twice = [];
    for (const part of partsOf(folder)) {
      for (const name of scanPart(part.code).declared) {
        if (seen.has(name)) twice.push(`${name}: ${seen.get(name)} and ${part.name}`);
        else seen.set(name, part.name);
      }
    }
    assert.deepEqual(twice, []);
  });

  test(`${folder.replace(/\.d$/, "")} has parts with unique number prefixes`, () => {
    const seen = new Map();
    const twice = [];
    for (const { name } of partsOf(folder)) {
      const prefix = name.match(/^(\d+)-/);
      assert.ok(prefix, `${name} has no number prefix`);
      if (seen.has(prefix[1])) twice.push(`${seen.get(prefix[1])} and ${name}`);
      else seen.set(prefix[1], name);
    }
    assert.deepEqual(twice, []);
  });

  test(`${folder.replace(/\.d$/, "")} uses no later part's name while it loads`, () => {
    assert.deepEqual(usesOfLaterNames(partsOf(folder)), []);
  });

  // The served file names each part where it starts, so a line there leads
  // back to its source.
  const served = path.join(UI_DIR, folder.replace(/\.d$/, ""));
  const skip = fs.existsSync(served) ? false : `${served} is not built (cmake --build build --target brivet_pages)`;
  test(`${folder.replace(/\.d$/, "")} runs in strict mode`, { skip }, () => {
    // Only a script's first statement can be the directive: a part that is
    // not first holds it in vain.
    const code = fs.readFileSync(served, "utf8").replace(/^(?:\s*\/\/[^\n]*\n|\s+)*/, "");
    assert.ok(code.startsWith('"use strict";') || code.startsWith('(function () {\n"use strict";'), code.slice(0, 80));
  });

  test(`${folder.replace(/\.d$/, "")} marks where each part starts`, { skip }, () => {
    const joined = fs.readFileSync(served, "utf8").split("\n");
    for (const part of partsOf(folder)) {
      const at = joined.indexOf(`// ---- ${folder}/${part.name} ----`);
      assert.ok(at >= 0, `no mark for ${part.name}`);
      assert.equal(joined.slice(at + 1, at + 1 + part.code.split("\n").length - 1).join("\n") + "\n",
        part.code.endsWith("\n") ? part.code : part.code + "\n", `${part.name} follows its mark`);
    }
  });
}

// The rule's reader, on small parts that show each way a name can be used.
test("load-time uses of later names are told from uses that run later", () => {
  const later = "function later() {}\nconst LATER = 1;\n";
  const cases = [
    // [first part, whether it uses `later`/`LATER` while loading]
    ["later();", true],
    ["const x = LATER + 1;", true],
    ["if (ready) { later(); }", true],
    ["const table = { run: later };", true],
    ["const text = `${LATER} seconds`;", true],
    ["document.body.addEventListener(\"click\", later);", true],
    ["function early() { later(); }", false],
    ["async function early() { await later(); }", false],
    ["const early = () => later();", false],
    ["const early = () => { return LATER; };", false],
    ["const early = function () { later(); };", false],
    ["const table = { run() { later(); } };", false],
    ["const table = { later: 1 };", false],
    ["thing.later();", false],
    ["items.map((later) => later.x);", false],
    ["class Early { run() { later(); } }", false],
    ["// later();\nconst s = \"later()\";", false],
    ["const r = /later/g; const t = `later`;", false],
    ["const text = `${items.map((later) => later.name)}`;", false],
  ];
  for (const [code, expected] of cases) {
    const found = usesOfLaterNames([{ name: "10-early.js", code }, { name: "20-later.js", code: later }]);
    assert.equal(found.length > 0, expected, `${code} → ${found.join("; ") || "none"}`);
  }
});
