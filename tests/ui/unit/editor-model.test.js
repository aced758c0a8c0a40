"use strict";
// The editor's pure model: segment edits, history, the fader scale, the mix
// headroom, the export request and the time line's maths, as tables of cases.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPure } = require("../support/load_pure.js");

const m = loadPure(["editor.js.d/10-editor-model.js"]);
const plain = (v) => JSON.parse(JSON.stringify(v));
const seg = (start, end) => ({ start, end });

test("cutting a range out of the kept segments", () => {
  const cases = [
    // [segments, a, b, expected]
    [[seg(0, 10)], 2, 4, [seg(0, 2), seg(4, 10)]],
    [[seg(0, 10)], 0, 10, []],
    [[seg(0, 10)], -1, 11, []],
    [[seg(0, 2), seg(4, 10)], 1, 5, [seg(0, 1), seg(5, 10)]],
    [[seg(0, 2), seg(4, 10)], 2, 4, [seg(0, 2), seg(4, 10)]],          // exactly the gap: nothing changes
    [[seg(0, 10)], 0.01, 5, [seg(5, 10)]],                              // 0.01 s sliver at the start dropped
    [[seg(0, 10)], 5, 9.98, [seg(0, 5)]],                               // 0.02 s sliver at the end dropped
    [[seg(0, 10)], 5, 9.97, [seg(0, 5), seg(9.97, 10)]],                // 0.03 s kept
    [[seg(0, 3), seg(5, 8)], 7, 20, [seg(0, 3), seg(5, 7)]],
  ];
  for (const [segments, a, b, want] of cases) {
    assert.deepEqual(plain(m.cutRange(segments, a, b)), want, `cut [${a}, ${b}] of ${JSON.stringify(segments)}`);
  }
});

test("merging silenced ranges", () => {
  const cases = [
    [[], []],
    [[seg(5, 6), seg(1, 2)], [seg(1, 2), seg(5, 6)]],
    [[seg(1, 2), seg(2.02, 3)], [seg(1, 3)]],                // a gap of 0.02 s folds
    [[seg(1, 2), seg(2.05, 3)], [seg(1, 2), seg(2.05, 3)]],
    [[seg(1, 4), seg(2, 3)], [seg(1, 4)]],                   // a contained range keeps the larger end
    [[seg(1, 1.02), seg(3, 4)], [seg(3, 4)]],                // 0.02 s or less is dropped
    [[seg(4, 3)], []],                                       // reversed
  ];
  for (const [ranges, want] of cases) assert.deepEqual(plain(m.mergeSegments(ranges)), want, JSON.stringify(ranges));
});

test("cut gaps, kept time and segment lookups", () => {
  const segments = [seg(1, 2), seg(4, 6)];
  assert.deepEqual(plain(m.cutGaps(segments, 8)), [seg(0, 1), seg(2, 4), seg(6, 8)]);
  assert.deepEqual(plain(m.cutGaps([seg(0, 8)], 8)), []);
  assert.deepEqual(plain(m.cutGaps([], 8)), [seg(0, 8)]);
  assert.equal(m.keptSeconds(segments), 3);
  const inside = [[0.9995, true], [0.998, false], [1.5, true], [2, false], [3, false], [5.999, true], [6, false]];
  for (const [t, want] of inside) assert.equal(m.inSegment(segments, t), want, `inSegment ${t}`);
  const next = [[0, 1], [1.5, 4], [4, 1], [7, 1]];
  for (const [t, want] of next) assert.equal(m.nextSegmentStart(segments, t), want, `nextSegmentStart ${t}`);
  assert.equal(m.nextSegmentStart([], 3), 0);
});

test("mark start and mark end keep the pair ordered", () => {
  const cases = [
    // [fn, selIn, selOut, t, expected]
    ["markStart", null, null, 3, { selIn: 3, selOut: null }],
    ["markStart", 1, 5, 3, { selIn: 3, selOut: 5 }],
    ["markStart", 1, 5, 7, { selIn: 5, selOut: 7 }],
    ["markStart", 1, 5, 5, { selIn: 5, selOut: 5 }],
    ["markEnd", null, null, 3, { selIn: null, selOut: 3 }],
    ["markEnd", 2, 5, 8, { selIn: 2, selOut: 8 }],
    ["markEnd", 2, 5, 1, { selIn: 1, selOut: 2 }],
  ];
  for (const [fn, a, b, t, want] of cases) assert.deepEqual(plain(m[fn](a, b, t)), want, `${fn}(${a}, ${b}, ${t})`);
  assert.equal(m.hasSelection(1, 2), true);
  assert.equal(m.hasSelection(2, 2), false);
  assert.equal(m.hasSelection(null, 2), false);
  assert.equal(m.hasSelection(0, 0.5), true);
});

test("history keeps the last 60 snapshots and a new edit empties redo", () => {
  const undo = [];
  const redo = ["r"];
  for (let i = 0; i < 61; i += 1) m.pushUndo(undo, redo, `s${i}`);
  assert.equal(undo.length, 60);
  assert.equal(undo[0], "s1");       // the first edit can no longer be undone
  assert.equal(undo[59], "s60");
  assert.equal(redo.length, 0);

  const tracks = [{ mutedSegments: [seg(1, 2)] }, { mutedSegments: [] }];
  const snap = m.historySnapshot([seg(0, 3)], tracks);
  assert.deepEqual(JSON.parse(snap), { segments: [seg(0, 3)], muted: [[seg(1, 2)], []] });
  // A position the snapshot lacks gets no ranges.
  assert.deepEqual(plain(m.readSnapshot(snap, 3)), { segments: [seg(0, 3)], muted: [[seg(1, 2)], [], []] });
});

test("fader positions map to gains and readouts", () => {
  const cases = [
    // [dB, gain, readout]
    [-61, 0, "off"],
    [-60, 0.001, "-60.0"],
    [-6.5, Math.pow(10, -6.5 / 20), "-6.5"],
    [-0.5, Math.pow(10, -0.5 / 20), "-0.5"],
    [0, 1, "0.0"],
    [3, Math.pow(10, 3 / 20), "+3.0"],
    [18, Math.pow(10, 18 / 20), "+18.0"],
  ];
  for (const [db, gain, readout] of cases) {
    assert.ok(Math.abs(m.faderGain(db) - gain) < 1e-9, `gain at ${db}`);
    assert.equal(m.faderReadout(db), readout);
  }
  assert.ok(Math.abs(m.dbToGain(20) - 10) < 1e-9);
});

test("effective gain honours mute and solo", () => {
  const a = { gain: 2, muted: false, solo: false };
  const b = { gain: 0.5, muted: true, solo: false };
  const c = { gain: 1, muted: false, solo: true };
  assert.deepEqual([a, b].map((t) => m.effectiveGain(t, [a, b])), [2, 0]);
  assert.deepEqual([a, b, c].map((t) => m.effectiveGain(t, [a, b, c])), [0, 0, 1]);
  const mutedSolo = { gain: 1, muted: true, solo: true };
  assert.equal(m.effectiveGain(mutedSolo, [a, mutedSolo]), 0);
});

test("mix headroom measures the summed peak over the counted tracks", () => {
  const loud = new Float32Array(256).fill(0.4);
  loud[64] = 0.9;                          // sampled (every 64th frame)
  loud[65] = 1.0;                          // not sampled
  const quiet = new Float32Array(128).fill(0.1);
  // Unity, no clipping.
  assert.equal(m.mixHeadroomFactor([{ samples: loud, gain: 1 }]), 1);
  // 0.9*2 + 0.1*1 = 1.9 at frame 64.
  assert.ok(Math.abs(m.mixHeadroomFactor([{ samples: loud, gain: 2 }, { samples: quiet, gain: 1 }]) - 0.99 / 1.9) < 1e-6);
  // A silent or sample-less track is not counted.
  assert.equal(m.mixHeadroomFactor([{ samples: loud, gain: 0 }, { samples: null, gain: 5 }]), 1);
  assert.equal(m.mixHeadroomFactor([]), 1);
  // Beyond the shorter track only the longer one sums: frame 192 = 0.4 * 3.
  const longOnly = m.mixHeadroomFactor([{ samples: new Float32Array(256).fill(0.4), gain: 3 }, { samples: quiet, gain: -1 }]);
  assert.ok(Math.abs(longOnly - 0.99 / 1.2) < 1e-6);
  assert.equal(m.headroomNotice(0.99 / 1.9), "Mix pulled down 5.7 dB so the boost does not clip");
});

test("gain automation silences ranges relative to the media offset", () => {
  const ranges = [seg(1, 2), seg(5, 6), seg(8, 9)];
  assert.deepEqual(plain(m.gainAutomation(0.5, ranges, 5.5, 100)), [[100, 0.5], [100, 0], [100.5, 0.5], [102.5, 0], [103.5, 0.5]]);
  assert.deepEqual(plain(m.gainAutomation(0, ranges, 0, 10)), [[10, 0]]);
  assert.equal(m.hasDrifted(3, 10, 11, 4.05), false);
  assert.equal(m.hasDrifted(3, 10, 11, 4.1), true);
  assert.equal(m.hasDrifted(3, 10, 11, 3.9), true);
});

test("the export request carries the edit as the core reads it", () => {
  const req = m.buildExportRequest({
    source: "/clips/a.mp4",
    segments: [seg(0, 2), seg(3, 5)],
    tracks: [
      { index: 1, name: "Desktop", effective: 2, mutedSegments: [seg(1, 1.5)] },
      { index: 2, name: "Mic", effective: 0, mutedSegments: [] },
    ],
    mixing: true,
    factor: 0.5,
    sizeMb: 25,
    output: "",
    replace: false,
  });
  assert.deepEqual(Object.keys(req), ["source", "segments", "tracks", "mixDown", "targetSizeMb", "output", "replaceOriginal"]);
  assert.deepEqual(Object.keys(req.tracks[0]), ["index", "name", "gain", "muted", "mutedSegments"]);
  assert.deepEqual(plain(req), {
    source: "/clips/a.mp4",
    segments: [seg(0, 2), seg(3, 5)],
    tracks: [
      { index: 1, name: "Desktop", gain: 1, muted: false, mutedSegments: [seg(1, 1.5)] },
      { index: 2, name: "Mic", gain: 0, muted: true, mutedSegments: [] },
    ],
    mixDown: true,
    targetSizeMb: 25,
    output: "out.mp4",
    replaceOriginal: false,
  });
  const none = m.buildExportRequest({ source: "s", segments: [], tracks: [], mixing: false, factor: 1, sizeMb: null, output: "x.mp4", replace: true });
  assert.equal(none.targetSizeMb, null);
  assert.equal(none.output, "x.mp4");
  assert.equal(none.replaceOriginal, true);
});

test("export names stay bare file names in the clip folder", () => {
  const cases = [
    // [dest, field, output]
    ["copy", "Highlight", "Highlight.mp4"],
    ["copy", "  Highlight  ", "Highlight.mp4"],
    ["copy", "", "Round 3 edit.mp4"],
    ["copy", "   ", "Round 3 edit.mp4"],
    ["copy", "x.mp4", "x.mp4"],
    ["copy", "x.MP4", "x.mp4"],
    ["copy", "x.mp4.mp4", "x.mp4.mp4"],
    ["copy", "../../etc/passwd", "....etcpasswd.mp4"],
    ["copy", "/tmp/evil", "tmpevil.mp4"],
    ["copy", "..\\up", "..up.mp4"],
    ["copy", "a\nb\tc\u0000", "abc.mp4"],
    ["copy", "/", "Round 3 edit.mp4"],
    ["copy", "<b>&amp;", "<b>&amp;.mp4"],
    ["replace", "ignored/../x", "Round 3.mp4"],
  ];
  for (const [dest, field, want] of cases) {
    const out = m.exportOutputName(dest, field, "Round 3");
    assert.equal(out, want, JSON.stringify(field));
    assert.ok(!/[/\\]/.test(out));
  }
  assert.equal(m.exportDestinationText("copy", "Round 3", "a/b", "/home/u/Videos/Brivet"),
    "Writes “ab.mp4” into /home/u/Videos/Brivet. The original is untouched.");
  assert.equal(m.exportDestinationText("copy", "Round 3", "", "your clips folder"),
    "Writes “Round 3 edit.mp4” into your clips folder. The original is untouched.");
  assert.equal(m.exportDestinationText("replace", "Round 3", "x", "f"),
    "Replaces “Round 3”. The original moves to Recently deleted, so you can undo it.");
});

test("texts of the export sheet and the notices", () => {
  assert.equal(m.exportNote([seg(0, 2.5)], 10), "2.5s of 10.0s kept — 1 segment");
  assert.equal(m.exportNote([seg(0, 1), seg(2, 3.25)], 10.04), "2.3s of 10.0s kept — 2 segments");
  assert.equal(m.exportNote([], 4), "0.0s of 4.0s kept — 0 segments");
  assert.equal(m.undecodedNotice(1), "1 track could not be previewed. Trimming and export still work.");
  assert.equal(m.undecodedNotice(3), "3 tracks could not be previewed. Trimming and export still work.");
  const last = [["/clips/cut (2).mp4", "cut (2).mp4"], ["C:\\clips\\x.mp4", "x.mp4"], ["a/b\\c.mp4", "c.mp4"], ["", "fallback"], ["/clips/", "fallback"]];
  for (const [path, want] of last) assert.equal(m.lastPathComponent(path, "fallback"), want);
});

test("time formats", () => {
  const cases = [
    // [secs, short, long]
    [0, "0:00", "0:00.00"],
    [65.5, "1:05", "1:05.50"],
    [59.999, "0:59", "1:00.00"],
    [600, "10:00", "10:00.00"],
    [3.14159, "0:03", "0:03.14"],
    [-2, "0:00", "0:00.00"],
  ];
  for (const [secs, short, long] of cases) {
    assert.equal(m.fmtT(secs), short, `fmtT ${secs}`);
    assert.equal(m.fmtTLong(secs), long, `fmtTLong ${secs}`);
  }
});

test("view window, zoom about a focus and following the playhead", () => {
  assert.equal(m.viewDurOf(100, 4), 25);
  const starts = [[-5, 100, 4, 0], [30, 100, 4, 30], [90, 100, 4, 75], [30, 100, 1, 0], [5, 0, 1, 0]];
  for (const [scroll, duration, zoom, want] of starts) assert.equal(m.viewStartOf(scroll, duration, zoom), want);

  // The focus keeps its pixel: at fit, 40 s is 40 % across; after zoom 4 too.
  const z = m.zoomAbout({ duration: 100, zoom: 1, scroll: 0 }, 4, 40);
  assert.equal(z.zoom, 4);
  assert.ok(Math.abs(z.scroll - 30) < 1e-9);
  assert.ok(Math.abs((40 - z.scroll) / 25 - 0.4) < 1e-9);
  // Zoom stays within 1..40 and scroll within the clip.
  assert.equal(m.zoomAbout({ duration: 100, zoom: 1, scroll: 0 }, 100, 50).zoom, 40);
  assert.deepEqual(plain(m.zoomAbout({ duration: 100, zoom: 4, scroll: 30 }, 0.2, 50)), { zoom: 1, scroll: 0 });
  assert.equal(m.zoomAbout({ duration: 100, zoom: 1, scroll: 0 }, 10, 100).scroll, 90);
  assert.deepEqual(plain(m.zoomAbout({ duration: 0, zoom: 1, scroll: 0 }, 4, 0)), { zoom: 4, scroll: 0 });

  // Zoom to a selection: its span takes 1/1.2 of the view.
  const r = m.zoomToRange(100, 40, 50);
  assert.ok(Math.abs(r.zoom - 100 / 12) < 1e-9);
  assert.ok(Math.abs(r.scroll - 39) < 1e-9);
  assert.deepEqual(plain(m.zoomToRange(100, 99.95, 100)), { zoom: 40, scroll: 97.5 });
  assert.deepEqual(plain(m.zoomToRange(100, 0, 100)), { zoom: 1, scroll: 0 });

  const view = { duration: 100, zoom: 4, scroll: 30 };   // window 30..55
  const follow = [[40, null], [32, null], [31, 18.5], [54, 41.5], [99, 75]];
  for (const [t, want] of follow) assert.equal(m.followScroll(view, t), want, `follow ${t}`);
  assert.equal(m.followScroll({ duration: 100, zoom: 1, scroll: 0 }, 99), null);

  assert.equal(m.zoomReadout(100, 1), "Fit");
  assert.equal(m.zoomReadout(100, 1.0005), "Fit");
  assert.equal(m.zoomReadout(600, 4), "2:30 visible");
});

test("pixels and times share the lane-width origin", () => {
  // lane 236, time line 1236 wide: track 1000 px over 10 s from 20 s.
  assert.equal(m.timeToX(25, 236, 1000, 20, 10), 736);
  const xs = [[736, 25], [236, 20], [100, 20], [1236, 30], [5000, 30]];
  for (const [x, want] of xs) assert.ok(Math.abs(m.xToTime(x, 236, 1236, 20, 10) - want) < 1e-9, `x ${x}`);
  assert.equal(m.timeToPercent(22.5, 20, 10), 25);
});

test("mask placement in percent of a wave column", () => {
  const cases = [
    [[2, 4], 0, 10, { left: 20, width: 20 }],
    [[-5, 4], 0, 10, { left: 0, width: 40 }],
    [[8, 30], 0, 10, { left: 80, width: 20 }],
    [[12, 14], 0, 10, null],
    [[-3, 0], 0, 10, null],
    [[10, 12], 0, 10, null],
  ];
  for (const [[a, b], vs, vd, want] of cases) assert.deepEqual(plain(m.maskSpan(a, b, vs, vd)), want, `mask ${a}..${b}`);
});

test("ruler step and ticks", () => {
  const steps = [
    // [viewDur, width, step]
    [60, 900, 10],      // 10 ticks -> target 6 s
    [60, 180, 30],      // 2 ticks
    [60, 100, 30],      // at least two ticks' worth
    [1, 900, 0.1],
    [0.1, 900, 0.02],
    [3600, 900, 600],   // target 360 s is beyond every listed step
    [600, 900, 60],
  ];
  for (const [vd, w, want] of steps) assert.equal(m.rulerStep(vd, w), want, `step for ${vd}s over ${w}px`);

  const ticks = m.rulerTicks(12.3, 60, 900);
  assert.deepEqual(plain(ticks.map((t) => t.t)), [20, 30, 40, 50, 60, 70]);
  assert.deepEqual(plain(ticks.map((t) => t.label)), ["0:20", "0:30", "0:40", "0:50", "1:00", "1:10"]);
  const fine = m.rulerTicks(1, 1, 900);
  assert.equal(fine[0].label, "0:01.00");
  assert.equal(fine.length, 11);
  assert.equal(fine[10].label, "0:02.00");
  assert.equal(m.rulerTicks(0, 0, 900).length, 0);
});

test("waveform bars take each column's minimum and maximum", () => {
  // 8 samples at 8 Hz over 1 s into 4 columns: two samples per column.
  const samples = Float32Array.from([0.5, -0.5, 1, 0, 0, 0, -1, 0.25]);
  const bars = m.waveBars(samples, 8, 0, 1, 4, 100);
  assert.deepEqual(plain(bars.map((b) => b.x)), [0, 1, 2, 3]);
  const span = (b) => [Math.round(b.y * 100) / 100, Math.round((b.y + b.h) * 100) / 100];
  assert.deepEqual(plain(bars.map(span)), [[27, 73], [4, 50], [50, 51], [38.5, 96]]);
  // Beyond the data the columns stop.
  assert.equal(m.waveBars(samples, 8, 0, 4, 4, 100).length, 1);
  // A zoomed-out column over a million samples scans a bounded number of them.
  let reads = 0;
  const big = new Proxy({ length: 1_000_000 }, { get: (t, k) => (k === "length" ? t.length : (reads += 1, 0)) });
  m.waveBars(big, 1_000_000, 0, 1, 10, 60);
  assert.ok(reads <= 10 * 520, `${reads} samples read`);
});
