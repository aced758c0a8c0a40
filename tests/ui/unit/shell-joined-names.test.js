"use strict";
// The parts of a joined script share one scope: a second top-level function of
// the same name silently replaces the first for every caller, and a second
// let/const stops the whole script. Each joined script declares a name once.
const test = require("node:test");
const assert = require("node:assert");
const fs = require("node:fs");
const path = require("node:path");
const { SOURCE_DIR } = require("../support/load_pure");

const uiDir = path.join(SOURCE_DIR, "ui");
const scriptFolders = fs.readdirSync(uiDir).filter((name) => name.endsWith(".js.d"));

test("the joined scripts are found", () => {
  assert.ok(scriptFolders.includes("app.js.d"), scriptFolders.join(", "));
});

for (const folder of scriptFolders) {
  test(`${folder.replace(/\.d$/, "")} declares each top-level name once`, () => {
    const seen = new Map();
    const twice = [];
    for (const part of fs.readdirSync(path.join(uiDir, folder)).sort()) {
      const code = fs.readFileSync(path.join(uiDir, folder, part), "utf8");
      const declared = /^(?:async\s+)?(?:function\*?|const|let|var|class)\s+([A-Za-z_$][\w$]*)/gm;
      for (const [, name] of code.matchAll(declared)) {
        if (seen.has(name)) twice.push(`${name}: ${seen.get(name)} and ${part}`);
        else seen.set(name, part);
      }
    }
    assert.deepEqual(twice, []);
  });
}
