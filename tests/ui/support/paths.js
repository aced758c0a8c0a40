"use strict";
// Where the page tests find the built pages, the program and the sources.
const path = require("node:path");

const SOURCE_DIR = process.env.BRIVET_SOURCE_DIR || path.resolve(__dirname, "../../..");
const BINARY_DIR = process.env.BRIVET_BINARY_DIR || path.join(SOURCE_DIR, "build");
const UI_DIR = process.env.BRIVET_UI_DIR || path.join(BINARY_DIR, "ui");
const FIXTURES_DIR = path.join(SOURCE_DIR, "tests", "ui", "fixtures");
const SCREENSHOT_DIR = path.join(BINARY_DIR, "screenshots");
const TEST_BRIDGE_BUILT = ["1", "ON", "TRUE", "YES"].includes(String(process.env.BRIVET_TEST_BRIDGE_BUILT || "").toUpperCase());

module.exports = { SOURCE_DIR, BINARY_DIR, UI_DIR, FIXTURES_DIR, SCREENSHOT_DIR, TEST_BRIDGE_BUILT };
