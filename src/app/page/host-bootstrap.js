// Installs window.vorpinHost before any page script runs. Requires qwebchannel.js (prepended).
(function () {
  "use strict";
  if (window.vorpinHost) return;
  const pending = new Map();
  const handlers = new Map();
  let nextId = 0;
  const bridge = new Promise(function (resolve) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      const b = channel.objects.vorpinBridge;
      b.replied.connect(function (callId, ok, json) {
        const call = pending.get(callId);
        if (!call) return;
        pending.delete(callId);
        let payload = null;
        try {
          payload = JSON.parse(json);
        } catch (e) {
          payload = json;
        }
        if (ok) call.resolve(payload);
        else call.reject(new Error(String(payload)));
      });
      b.event.connect(function (name, json) {
        const set = handlers.get(name);
        if (!set) return;
        const payload = JSON.parse(json);
        for (const handler of Array.from(set)) {
          try {
            handler(payload);
          } catch (e) {
            console.error(e);
          }
        }
      });
      resolve(b);
    });
  });
  window.vorpinHost = Object.freeze({
    invoke: function (name, args) {
      return bridge.then(function (b) {
        return new Promise(function (resolve, reject) {
          const callId = String(++nextId);
          pending.set(callId, { resolve: resolve, reject: reject });
          b.invoke(callId, String(name), JSON.stringify(args === undefined ? {} : args));
        });
      });
    },
    on: function (name, handler) {
      if (!handlers.has(name)) handlers.set(name, new Set());
      handlers.get(name).add(handler);
      return function () {
        const set = handlers.get(name);
        if (set) set.delete(handler);
      };
    },
  });
})();
