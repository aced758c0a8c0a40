// The Analytics view, recomputed from the local clip list and the last status.

function renderRankList(list, rows) {
  list.replaceChildren();
  if (!rows.length) {
    const empty = document.createElement("li");
    empty.className = "rank-empty";
    empty.textContent = "Nothing indexed yet";
    list.append(empty);
    return;
  }
  for (const row of rows) {
    const item = document.createElement("li");
    item.className = "rank-row";
    const name = document.createElement("span");
    name.className = "rank-name";
    name.textContent = row.name;
    name.title = row.name;
    const value = document.createElement("b");
    value.className = "rank-value";
    value.textContent = row.value;
    item.append(name, value);
    list.append(item);
  }
}

function renderSparkline(chart, list, nowMs = Date.now()) {
  chart.replaceChildren();
  const days = $("clips-per-day-days");
  if (days) days.replaceChildren();
  for (const column of sparklineColumns(list, localMidnightSecs(nowMs))) {
    const bar = document.createElement("div");
    bar.className = column.zero ? "spark-col zero" : "spark-col";
    bar.style.height = column.height + "%";
    bar.title = column.title;
    chart.append(bar);
    if (!days) continue;
    const day = document.createElement("span");
    day.className = "spark-day";
    day.textContent = column.label;
    days.append(day);
  }
}

function renderAnalytics() {
  const chart = $("clips-per-day");
  if (!chart || !$("metric-size")) return;
  const list = clips;
  const limit = status ? status.storage_limit_bytes : null;
  const m = analyticsMetrics(list, limit, isFavorite);
  $("metric-size").textContent = fmtSize(m.bytes);
  $("metric-limit").textContent =
    m.limitBytes === null ? "No storage limit set" : m.limitPercent + "% of your " + fmtSize(m.limitBytes) + " limit";
  $("metric-duration").textContent = fmtDuration(m.seconds);
  $("metric-uploaded").textContent = m.uploaded + "/" + m.total;
  $("metric-favorites").textContent = String(m.favorites);
  $("analytics-count").textContent = analyticsCountText(m.total);
  // Rank values always read in the plural: "1 clips".
  const counted = (rows) => rows.map((r) => ({ name: r.name, value: r.count + " clips" }));
  renderRankList($("storage-rank"), storageRanking(list).map((r) => ({ name: r.name, value: fmtSize(r.bytes) })));
  renderRankList($("source-rank"), counted(sourceRanking(list, sourceTracks)));
  renderRankList($("game-rank"), counted(gameRanking(list, clipGameName)));
  renderSparkline(chart, list);
}

// What earlier parts reach through its hook.
provideHook("renderAnalytics", (...args) => renderAnalytics(...args));
