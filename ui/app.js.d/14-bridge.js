// The bridge the program injects before this script runs. Each piece that is
// missing is replaced on its own, so the page also runs in a plain browser as
// a demo: commands answer from mockInvoke, paths stay as they are, and event
// subscriptions never deliver.
const bridge = window.__BRIVET__ || null;
const bridgeInvoke = bridge && typeof bridge.invoke === "function" ? bridge.invoke.bind(bridge) : null;
const bridgeListen = bridge && typeof bridge.listen === "function" ? bridge.listen.bind(bridge) : null;
const bridgeConvert = bridge && typeof bridge.convertFileSrc === "function" ? bridge.convertFileSrc.bind(bridge) : null;
const demoMode = !bridgeInvoke;

// Calls a command; the promise rejects with one plain string.
function invoke(cmd, args) {
  const call = bridgeInvoke ? bridgeInvoke : mockInvoke;
  let pending;
  try {
    pending = Promise.resolve(call(cmd, args === undefined ? {} : args));
  } catch (err) {
    pending = Promise.reject(err);
  }
  return pending.catch((err) => {
    throw rejectionText(err);
  });
}

// A rejection reduced to its text: strings pass unchanged, errors give their message.
function rejectionText(err) {
  if (typeof err === "string") return err;
  if (err && typeof err.message === "string") return err.message;
  return err === undefined || err === null ? "" : String(err);
}

// Subscribes to a program event; answers a promise of the unsubscriber.
function listen(event, handler) {
  if (!bridgeListen) return Promise.resolve(() => {});
  return Promise.resolve(bridgeListen(event, handler));
}

// A local path to an address the page can load (images, video, fetch).
function convertFileSrc(path) {
  return bridgeConvert ? bridgeConvert(path) : path;
}

// Element by id.
function $(id) {
  return document.getElementById(id);
}
