"use strict";
// Loads pure page sources (files that touch no DOM at top level) into one
// vm context, in the order given, and answers that context: the files'
// top-level functions and constants are reachable on it by name.
const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const SOURCE_DIR = process.env.BRIVET_SOURCE_DIR || path.resolve(__dirname, "../../..");

function loadPure(relativePaths, globals = {}) {
  const context = vm.createContext({ console, ...globals });
  for (const rel of relativePaths) {
    const file = path.join(SOURCE_DIR, "ui", rel);
    const code = fs.readFileSync(file, "utf8");
    // Top-level const/let stay in the script scope, invisible as properties:
    // run each file, then copy its declared names onto the context object.
    const names = [...code.matchAll(/^(?:const|let|var|function\*?|async function|class)\s+([A-Za-z_$][\w$]*)/gm)]
      .map((m) => m[1]);
    const exportNames = names.map((n) => `try { globalThis[${JSON.stringify(n)}] = ${n}; } catch (_) {}`).join("\n");
    vm.runInContext(code + "\n" + exportNames, context, { filename: file });
  }
  return context;
}

module.exports = { loadPure, SOURCE_DIR };
