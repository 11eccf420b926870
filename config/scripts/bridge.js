// The page's interface to the shell, injected before any script of the page runs:
//   window.__KELVORA__.invoke(cmd, args) -> Promise of the JSON answer, rejected with a text
//   window.__KELVORA__.listen(event, cb) -> listener id; cb gets the JSON payload
//   window.__KELVORA__.unlisten(id)
(() => {
  "use strict";
  if (window.__KELVORA__) return;
  const channel =
    window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kelvora;
  const listeners = new Map();
  let nextId = 1;

  const asText = (err) =>
    typeof err === "string" ? err : err && typeof err.message === "string" ? err.message : String(err);

  function invoke(cmd, args) {
    if (!channel) return Promise.reject("The Kelvora shell is not available");
    let message;
    try {
      message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
    } catch (err) {
      return Promise.reject(asText(err));
    }
    return channel.postMessage(message).then(
      (text) => (typeof text === "string" ? JSON.parse(text) : null),
      (err) => {
        throw asText(err);
      },
    );
  }

  function listen(event, cb) {
    const id = nextId++;
    listeners.set(id, { event: String(event), cb });
    return id;
  }

  function unlisten(id) {
    listeners.delete(id);
  }

  // Called by the shell on the page's thread, in the order the events were sent.
  function deliver(event, payloadText) {
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch (err) {
      return;
    }
    for (const l of Array.from(listeners.values())) {
      if (l.event !== event) continue;
      try {
        l.cb(payload);
      } catch (err) {
        console.error(err);
      }
    }
  }

  Object.defineProperty(window, "__KELVORA__", {
    value: Object.freeze({ invoke, listen, unlisten }),
  });
  Object.defineProperty(window, "__KELVORA_DELIVER__", { value: deliver });
})();
