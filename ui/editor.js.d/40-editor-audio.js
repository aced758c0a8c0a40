// Preview audio: every track decoded on its own into the page's audio graph
// behind its own gain stage; the video plays muted and only keeps time.

// The audio context at 48 kHz, made once; none on a machine without an audio
// output, where waveforms and preview audio are off.
function ensureAudioContext() {
  if (ed.ctx) return ed.ctx;
  try {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) throw new Error("the page has no audio context");
    ed.ctx = new AudioContextClass({ sampleRate: EDIT_SAMPLE_RATE });
  } catch (e) {
    console.warn("no audio context; waveforms and preview audio disabled", e);
    ed.ctx = null;
  }
  return ed.ctx;
}

async function fetchAndDecode(ctx, path) {
  const response = await fetch(convertFileSrc(path));
  if (!response.ok) throw new Error(`could not read the track (${response.status})`);
  const bytes = await response.arrayBuffer();
  return ctx.decodeAudioData(bytes);
}

// The decoded audio of one extracted track, or null when it cannot be had
// within the deadline.
async function decodeTrack(ctx, track) {
  let timer = 0;
  const deadline = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error("decode timed out")), DECODE_TIMEOUT_MS);
  });
  try {
    return await Promise.race([fetchAndDecode(ctx, track.path), deadline]);
  } catch (e) {
    console.warn("track decode failed", track.name, e);
    return null;
  } finally {
    clearTimeout(timer);
  }
}

function trackEffectiveGain(track) {
  return effectiveGain(track, ed.tracks);
}

// Gain now, and silence over each of the track's ranges still ahead.
function applyTrackAutomation(i, offset) {
  const stage = ed.gains[i];
  if (!stage || !ed.ctx) return;
  const param = stage.gain;
  const now = ed.ctx.currentTime;
  param.cancelScheduledValues(now);
  const events = gainAutomation(trackEffectiveGain(ed.tracks[i]), ed.tracks[i].mutedSegments, offset, now);
  param.setValueAtTime(events[0][1], events[0][0]);
  for (const [time, value] of events.slice(1)) param.setValueAtTime(value, time);
}

function stopAudio() {
  for (const source of ed.sources) {
    if (!source) continue;
    try {
      source.stop();
    } catch (_) {
      // A source that never started or already ended has nothing to stop.
    }
    try {
      source.disconnect();
    } catch (_) {
      // Already disconnected.
    }
  }
  for (const stage of ed.gains) {
    if (!stage) continue;
    try {
      stage.disconnect();
    } catch (_) {
      // Already disconnected.
    }
  }
  ed.sources = [];
  ed.gains = [];
}

function startAudio(at) {
  stopAudio();
  const ctx = ed.ctx;
  if (!ctx) return;
  if (ctx.state === "suspended") ctx.resume().catch((e) => console.warn("audio context did not resume", e));
  ed.tracks.forEach((track, i) => {
    if (!track.buffer) {
      ed.sources[i] = null;
      ed.gains[i] = null;
      return;
    }
    const source = ctx.createBufferSource();
    source.buffer = track.buffer;
    const stage = ctx.createGain();
    source.connect(stage);
    stage.connect(ctx.destination);
    ed.sources[i] = source;
    ed.gains[i] = stage;
    applyTrackAutomation(i, at);
    source.start(0, Math.min(at, track.buffer.duration));
  });
  ed.anchorMedia = at;
  ed.anchorCtx = ctx.currentTime;
}

// After mute, solo and fader changes.
function applyGains() {
  const offset = currentTime();
  ed.gains.forEach((stage, i) => {
    if (stage) applyTrackAutomation(i, offset);
  });
}

// The factor that keeps the mixed peak inside full scale.
function mixHeadroom() {
  return mixHeadroomFactor(ed.tracks.map((t) => ({ samples: t.samples, gain: trackEffectiveGain(t) })));
}
