"use strict";
// What a page repainted while a step ran, read from Chromium's own timeline:
// the paint events and every node whose style or layout was invalidated (the
// engine's invalidation tracking names the node and the reason). A forced
// frame (a screenshot through the protocol, which touches no page state) ends
// each step, so whatever the step dirtied has been painted by then.

const CATEGORIES = [
  "devtools.timeline",
  "disabled-by-default-devtools.timeline",
  "disabled-by-default-devtools.timeline.invalidationTracking",
];

class PaintTrace {
  constructor(cdp) {
    this.cdp = cdp;
  }

  static async attach(context, page) {
    const trace = new PaintTrace(await context.newCDPSession(page));
    await trace.frame();
    return trace;
  }

  // Draws a frame now.
  frame() {
    return this.cdp.send("Page.captureScreenshot", { format: "png", clip: { x: 0, y: 0, width: 1, height: 1, scale: 1 } });
  }

  // Runs `step` (then draws a frame) under the tracer; answers
  // {paints, invalidations: [{name, reason, nodeId, where}]}, where `where`
  // is the id and class of the nearest element that is still in the page
  // with an id, as "#id" (null for a node that has left the page).
  async during(step) {
    const events = [];
    const collect = (e) => events.push(...e.value);
    this.cdp.on("Tracing.dataCollected", collect);
    const complete = new Promise((resolve) => this.cdp.once("Tracing.tracingComplete", resolve));
    await this.cdp.send("Tracing.start", { traceConfig: { includedCategories: CATEGORIES }, transferMode: "ReportEvents" });
    try {
      await step();
      await this.frame();
    } finally {
      await this.cdp.send("Tracing.end");
      await complete;
      this.cdp.off("Tracing.dataCollected", collect);
    }
    const paints = events.filter((e) => e.name === "Paint").length;
    const invalidations = [];
    for (const e of events) {
      if (!/InvalidationTracking$/.test(e.name) || !e.args?.data) continue;
      const { nodeId, nodeName, reason } = e.args.data;
      invalidations.push({ name: nodeName, reason, nodeId, where: await this.placeOf(nodeId) });
    }
    return { paints, invalidations };
  }

  async placeOf(backendNodeId) {
    if (!backendNodeId) return null;
    try {
      const { object } = await this.cdp.send("DOM.resolveNode", { backendNodeId });
      const { result } = await this.cdp.send("Runtime.callFunctionOn", {
        objectId: object.objectId,
        returnByValue: true,
        functionDeclaration: `function () {
          let el = this.nodeType === 1 ? this : this.parentElement;
          if (!el || !el.isConnected) return null;
          while (el && !el.id) el = el.parentElement;
          return el ? "#" + el.id : null;
        }`,
      });
      return result.value;
    } catch (_) {
      return null; // collected already: it has left the page
    }
  }
}

module.exports = { PaintTrace };
