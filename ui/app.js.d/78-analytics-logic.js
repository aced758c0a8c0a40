// The Analytics view's figures, counted from the local clip list. No DOM here.
// The accessors (`favorite`, `tracks`, `game`) are the library's helpers,
// passed in so the counting stays one pure function.

const ANALYTICS_DAYS = 14;
const ANALYTICS_DAY_SECS = 86400;
const STORAGE_RANK_SIZE = 6;
const GAME_RANK_SIZE = 8;

function analyticsCountText(n) {
  return n === 1 ? n + " clip" : n + " clips";
}

// The four metrics: bytes, the share of the limit (null without a limit),
// clip seconds, uploaded and favourite counts.
function analyticsMetrics(clips, limitBytes, favorite) {
  let bytes = 0;
  let seconds = 0;
  let uploaded = 0;
  let favorites = 0;
  for (const clip of clips) {
    bytes += Number(clip.size_bytes) || 0;
    seconds += Number(clip.meta && clip.meta.duration_secs) || 0;
    if (clip.uploaded_url) uploaded += 1;
    if (favorite(clip)) favorites += 1;
  }
  const limit = Number(limitBytes) || 0;
  return {
    bytes,
    limitBytes: limit || null,
    limitPercent: limit ? Math.round((bytes / limit) * 100) : null,
    seconds,
    uploaded,
    total: clips.length,
    favorites,
  };
}

// The largest clips: a stable sort by size, descending, first six.
function storageRanking(clips) {
  return clips
    .map((clip, index) => ({ clip, index, size: Number(clip.size_bytes) || 0 }))
    .sort((a, b) => b.size - a.size || a.index - b.index)
    .slice(0, STORAGE_RANK_SIZE)
    .map((e) => ({ name: String(e.clip.name || ""), bytes: e.size }));
}

// Names counted in list order; sorted by count, ties in first-met order.
function rankNamesByCount(names) {
  const counts = new Map();
  for (const name of names) counts.set(name, (counts.get(name) || 0) + 1);
  return Array.from(counts, ([name, count], order) => ({ name, count, order }))
    .sort((a, b) => b.count - a.count || a.order - b.order)
    .map(({ name, count }) => ({ name, count }));
}

function sourceRanking(clips, tracks) {
  return rankNamesByCount(clips.flatMap((clip) => tracks(clip)));
}

function gameRanking(clips, game) {
  return rankNamesByCount(clips.map((clip) => game(clip) || "Unlabelled")).slice(0, GAME_RANK_SIZE);
}

// Seconds since 1970 of the local midnight that began the day of `nowMs`.
function localMidnightSecs(nowMs) {
  const d = new Date(nowMs);
  d.setHours(0, 0, 0, 0);
  return Math.floor(d.getTime() / 1000);
}

// Fourteen day columns, oldest first: counts, heights in per cent and tooltips.
// Days are 86,400-second steps back from local midnight.
function sparklineColumns(clips, midnightSecs) {
  const counts = new Array(ANALYTICS_DAYS).fill(0);
  for (const clip of clips) {
    const age = Math.floor((midnightSecs - Number(clip.modified)) / ANALYTICS_DAY_SECS);
    const column = ANALYTICS_DAYS - 1 - Math.max(0, age + 1);
    if (column >= 0 && column < ANALYTICS_DAYS) counts[column] += 1;
  }
  const peak = Math.max(1, ...counts);
  return counts.map((count, column) => {
    const daysAgo = ANALYTICS_DAYS - 1 - column;
    return {
      count,
      height: Math.max(3, (count / peak) * 100),
      zero: count === 0,
      title: analyticsCountText(count) + " " + (daysAgo === 0 ? "today" : daysAgo + "d ago"),
      // The day under the column: "Today", else its day of the month (taken
      // at midday, clear of a daylight-saving hour).
      label: daysAgo === 0 ? "Today" : String(new Date((midnightSecs - daysAgo * ANALYTICS_DAY_SECS + 43200) * 1000).getDate()),
    };
  });
}
