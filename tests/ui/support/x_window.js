"use strict";
// The real program's WebKitGTK window on an X display: the test's own
// desktop (scripts/with-desktop's, with its window manager) or, run alone
// without one, an Xvfb of a chosen size; find a program's window, resize it,
// capture it and read its pixels (ImageMagick's import and convert, xdotool).
const fs = require("node:fs");
const path = require("node:path");
const { spawn, execFile } = require("node:child_process");
const { promisify } = require("node:util");

const run = promisify(execFile);

// Why these tests cannot run here, or null. Xvfb is needed only where no
// display is given.
async function xToolsSkipReason() {
  const tools = ["xdotool", "xprop", "import", "convert"];
  if (!process.env.DISPLAY) tools.push("Xvfb");
  for (const tool of tools) {
    try {
      await run("sh", ["-c", `command -v ${tool}`]);
    } catch (_) {
      return `needs ${tool} (scripts/setup installs it)`;
    }
  }
  return null;
}

// Starts Xvfb on a free display (-displayfd); answers {display, stop()}.
async function startXvfb(width, height) {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-nolisten", "tcp", "-noreset"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (d) => { errors += d; });
  const number = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error(`Xvfb gave no display:\n${errors}`)), 30000);
    child.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    child.on("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb ended (${code}):\n${errors}`));
    });
  });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  return {
    display: `:${number}`,
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        child.kill("SIGTERM");
        await exited;
      }
    },
  };
}

// The size of the display's screen, or null when it cannot be reached.
async function screenSize(display) {
  try {
    const { stdout } = await run("xdotool", ["getdisplaygeometry"], { env: xEnv(display), timeout: 10000 });
    const [width, height] = stdout.trim().split(/\s+/).map(Number);
    return { width, height };
  } catch (_) {
    return null;
  }
}

// The display for a test's windows, at least `width` x `height`: the one the
// test runs on when it has one that large (one desktop, and its window
// manager, for the whole run), else a private Xvfb of that size. Answers
// {display, stop()}; stop() ends only an Xvfb started here.
async function useDisplay(width, height) {
  const given = process.env.DISPLAY;
  if (given) {
    const size = await screenSize(given);
    if (size && size.width >= width && size.height >= height) return { display: given, async stop() {} };
  }
  return startXvfb(width, height);
}

// Whether a window manager has taken the display (it names itself on the root window).
async function windowManagerRuns(display) {
  try {
    const { stdout } = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: xEnv(display), timeout: 10000 });
    return /window id/.test(stdout);
  } catch (_) {
    return false;
  }
}

const xEnv = (display) => ({ ...process.env, DISPLAY: display });

// The visible window of process `pid` titled exactly `title` (--all: every
// condition must hold; xdotool otherwise takes any one); waits up to a minute.
async function findWindow(display, pid, title, timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    try {
      const { stdout } = await run("xdotool", ["search", "--all", "--onlyvisible", "--pid", String(pid), "--name", `^${title}$`], { env: xEnv(display) });
      const id = stdout.trim().split("\n").filter(Boolean)[0];
      if (id) return id;
    } catch (_) {
      // none yet: xdotool exits 1
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`no visible window "${title}" of process ${pid} on ${display}`);
}

async function windowSize(display, id) {
  const { stdout } = await run("xdotool", ["getwindowgeometry", "--shell", id], { env: xEnv(display) });
  const get = (k) => Number(new RegExp(`^${k}=(\\d+)`, "m").exec(stdout)[1]);
  return { width: get("WIDTH"), height: get("HEIGHT") };
}

// The window's WM_NORMAL_HINTS as xprop prints them.
async function sizeHints(display, id) {
  const { stdout } = await run("xprop", ["-id", id, "WM_NORMAL_HINTS"], { env: xEnv(display) });
  return stdout;
}

async function resizeWindow(display, id, width, height) {
  await run("xdotool", ["windowmove", id, "0", "0"], { env: xEnv(display) });
  await run("xdotool", ["windowsize", id, String(width), String(height)], { env: xEnv(display) });
}

// Real pointer and keyboard input through the XTEST extension: moves the
// pointer to (x, y) inside the window, optionally clicks there.
async function pointAt(display, id, x, y, { click = false } = {}) {
  const args = ["mousemove", "--window", id, String(x), String(y)];
  if (click) args.push("click", "1");
  await run("xdotool", args, { env: xEnv(display) });
}

// Gives the window the keyboard focus, then presses and releases `key` (an X key name).
async function pressKey(display, id, key) {
  await run("xdotool", ["windowfocus", "--sync", id], { env: xEnv(display) });
  await run("xdotool", ["key", "--clearmodifiers", key], { env: xEnv(display) });
}

// Captures the window into `file` (PNG).
async function captureWindow(display, id, file) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  await run("import", ["-window", id, file], { env: xEnv(display) });
  return file;
}

// The window's RGB bytes straight from the display (no file), for frequent looks:
// {width, height, data} (3 bytes a pixel).
async function captureWindowPixels(display, id) {
  const { width, height } = await windowSize(display, id);
  const { stdout } = await run("import", ["-window", id, "-depth", "8", "rgb:-"], {
    env: xEnv(display), encoding: "buffer", maxBuffer: 64 * 1024 * 1024,
  });
  if (stdout.length !== width * height * 3) throw new Error(`a capture of ${stdout.length} bytes for a ${width}x${height} window`);
  return { width, height, data: stdout };
}

// A region of captured pixels, in the form readPixels answers.
function cropPixels(pixels, { x = 0, y = 0, width, height }) {
  const data = Buffer.alloc(width * height * 3);
  for (let row = 0; row < height; row++) {
    const from = ((y + row) * pixels.width + x) * 3;
    pixels.data.copy(data, row * width * 3, from, from + width * 3);
  }
  return { width, height, data };
}

// The RGB bytes of a region of a PNG: {width, height, data} (3 bytes a pixel).
async function readPixels(file, { x = 0, y = 0, width, height }) {
  const { stdout } = await run("convert", [file, "-crop", `${width}x${height}+${x}+${y}`, "+repage", "-depth", "8", "rgb:-"], {
    encoding: "buffer", maxBuffer: 64 * 1024 * 1024,
  });
  return { width, height, data: stdout };
}

// How many pixels of a region lie within `tolerance` of a colour on every channel.
function countNear(pixels, [r, g, b], tolerance) {
  let n = 0;
  const d = pixels.data;
  for (let i = 0; i + 2 < d.length; i += 3) {
    if (Math.abs(d[i] - r) <= tolerance && Math.abs(d[i + 1] - g) <= tolerance && Math.abs(d[i + 2] - b) <= tolerance) n++;
  }
  return n;
}

module.exports = {
  xToolsSkipReason, useDisplay, windowManagerRuns, findWindow, windowSize, sizeHints, resizeWindow, pointAt, pressKey, captureWindow, captureWindowPixels, cropPixels,
  readPixels, countNear,
};
