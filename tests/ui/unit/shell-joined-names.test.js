"use strict";
// The parts of a joined script share one scope: a second top-level function of
// the same name silently replaces the first for every caller, and a second
// let/const stops the whole script. Each joined script declares a name once.
//
// The parts also run in name order: code that runs while the script loads
// (not a function body called later) may only use names of its own or of
// earlier parts, so a part's number tells what it can rely on. Function
// bodies keep to the same order: a part calls a later area only through a
// named hook (app.js's hooks table), so a reader finds every way back there.
//
// State has owners. The few variables several areas share are declared
// once, in app.js's first part; every other piece of state lives in an
// object or closure of the area that uses it, so no joined script has a
// top-level let or var besides those.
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
function usesOfLaterNames(parts, which = "uses") {
  const scans = parts.map((part) => ({ ...part, ...scanPart(part.code) }));
  const declaredIn = new Map();
  scans.forEach((part, index) => part.declared.forEach((name) => declaredIn.set(name, index)));
  const found = [];
  scans.forEach((part, index) => {
    for (const use of part[which]) {
      const owner = declaredIn.get(use.name);
      if (owner > index) found.push(`${part.name}:${use.line} ${use.name} (declared in ${scans[owner].name})`);
    }
  });
  return found;
}

// The variables several areas of a page share, by joined script: declared
// in its first part and nowhere else. Nothing else is a top-level let or var.
const SHARED_STATE = {
  "app.js.d": [
    "status", "clips", "albums", "currentView", "cloudObjects", "cloudLoaded", "savedConfig", "audioApps",
    "configuredGames", "bufferTarget", "pendingRestart", "bannerDismissed",
  ],
};

// "part name (kind)" for each top-level let or var that is not shared
// state declared in the first part.
function unownedState(parts, shared) {
  const found = [];
  parts.forEach((part, index) => {
    for (const { name, kind } of scanPart(part.code).declarations) {
      if (kind !== "let" && kind !== "var") continue;
      if (!shared.includes(name) || index !== 0) found.push(`${part.name} ${name} (${kind})`);
    }
  });
  return found;
}

// The hooks table of app.js: its names, and per part the hooks it provides
// and the hooks it calls.
function hookUse(parts) {
  const table = parts.find((part) => /^const hooks = Object\.seal\(\{/m.test(part.code));
  const body = table ? table.code.slice(table.code.indexOf("const hooks")) : "";
  const names = [...body.slice(0, body.indexOf("});")).matchAll(/^\s+(\w+): null,/gm)].map((m) => m[1]);
  const provided = [];
  const called = [];
  for (const part of parts) {
    for (const m of part.code.matchAll(/provideHook\("(\w+)"/g)) provided.push({ part: part.name, name: m[1] });
    for (const m of part.code.matchAll(/\bhooks\.(\w+)\(/g)) called.push({ part: part.name, name: m[1] });
  }
  return { table: table ? table.name : null, names, provided, called };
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

  test(`${folder.replace(/\.d$/, "")} calls no later part, except through a hook`, () => {
    assert.deepEqual(usesOfLaterNames(partsOf(folder), "allUses"), []);
  });

  test(`${folder.replace(/\.d$/, "")} keeps no top-level let or var besides its shared state`, () => {
    assert.deepEqual(unownedState(partsOf(folder), SHARED_STATE[folder] || []), []);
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

// The rules' reader, on small parts that show each way a name can be used:
// while the script loads, or anywhere (names a part binds itself, such as
// parameters and local variables, are its own).
test("uses of later names are told from uses that run later and from a part's own names", () => {
  const later = "function later() {}\nconst LATER = 1;\n";
  const cases = [
    // [first part, whether it uses `later`/`LATER` while loading, and anywhere]
    ["later();", true, true],
    ["const x = LATER + 1;", true, true],
    ["if (ready) { later(); }", true, true],
    ["const table = { run: later };", true, true],
    ["const text = `${LATER} seconds`;", true, true],
    ["document.body.addEventListener(\"click\", later);", true, true],
    ["function early() { later(); }", false, true],
    ["async function early() { await later(); }", false, true],
    ["const early = () => later();", false, true],
    ["const early = () => { return LATER; };", false, true],
    ["const early = function () { later(); };", false, true],
    ["const table = { run() { later(); } };", false, true],
    ["function early(x = later()) { return x; }", false, true],
    ["function early() { if (x) { const later = 1; } return later(); }", false, true],
    ["const table = { later: 1 };", false, false],
    ["thing.later();", false, false],
    ["hooks.later();", false, false],
    ["items.map((later) => later.x);", false, false],
    ["class Early { run() { later(); } }", false, true],
    ["// later();\nconst s = \"later()\";", false, false],
    ["const r = /later/g; const t = `later`;", false, false],
    ["const text = `${items.map((later) => later.name)}`;", false, false],
    ["function early(later) { return later(); }", false, false],
    ["const early = later => later;", false, false],
    ["function early({ later }) { return later; }", false, false],
    ["function early({ a: later }) { return later; }", false, false],
    ["function early() { const later = 2; return later; }", false, false],
    ["function early() { for (const later of []) use(later); }", false, false],
    ["function early() { try { run(); } catch (later) { use(later); } }", false, false],
    ["function early() { function later() {} later(); }", false, false],
    ["function early() { const { later } = x; return later; }", false, false],
    ["function early() { let a = 1, later = 2; return a + later; }", false, false],
  ];
  for (const [code, atLoad, anywhere] of cases) {
    const parts = [{ name: "10-early.js", code }, { name: "20-later.js", code: later }];
    const loading = usesOfLaterNames(parts);
    const all = usesOfLaterNames(parts, "allUses");
    assert.equal(loading.length > 0, atLoad, `while loading: ${code} → ${loading.join("; ") || "none"}`);
    assert.equal(all.length > 0, anywhere, `anywhere: ${code} → ${all.join("; ") || "none"}`);
  }
});

// Every hook of app.js is provided once, by a part after the table, and every
// call through a hook names one of them.
test("app.js provides each hook once and calls only hooks it lists", () => {
  const parts = partsOf("app.js.d");
  const { table, names, provided, called } = hookUse(parts);
  assert.ok(table && names.length > 0, "no hooks table found");
  const order = parts.map((part) => part.name);
  const count = (name) => provided.filter((p) => p.name === name).length;
  assert.deepEqual(names.filter((name) => count(name) !== 1), [], "hooks not provided exactly once");
  assert.deepEqual(provided.filter((p) => !names.includes(p.name)).map((p) => `${p.part} ${p.name}`), []);
  assert.deepEqual(provided.filter((p) => order.indexOf(p.part) <= order.indexOf(table)).map((p) => p.part), []);
  assert.deepEqual(called.filter((c) => !names.includes(c.name)).map((c) => `${c.part} ${c.name}`), []);
  assert.deepEqual(names.filter((name) => !called.some((c) => c.name === name)), [], "hooks nobody calls");
});

// Which top-level declarations count as state without an owner.
test("top-level let and var count as state without an owner unless shared from the first part", () => {
  const cases = [
    // [first part, second part, shared names, unowned found]
    ["let shared = 1;", "const own = { count: 0 };", ["shared"], []],
    ["let shared = 1;", "let count = 0;", ["shared"], ["20-b.js count (let)"]],
    ["var loose = 1;", "", [], ["10-a.js loose (var)"]],
    ["", "let shared = 1;", ["shared"], ["20-b.js shared (let)"]],
    ["function f() { let inner = 0; return inner; }", "const g = () => { var v = 1; return v; };", [], []],
  ];
  for (const [first, second, shared, expected] of cases) {
    const found = unownedState([{ name: "10-a.js", code: first }, { name: "20-b.js", code: second }], shared);
    assert.deepEqual(found, expected, `${first} / ${second}`);
  }
});
