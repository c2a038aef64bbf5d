// __HOST__.log: writes records to the program's log.
(function () {
  'use strict';
  const host = window.__HOST__;
  if (!host) return;
  const send = (level) => (message, options) =>
    host.core.invoke('plugin:log|log', { level, message: String(message), location: options && options.location });
  Object.defineProperty(host, 'log', {
    enumerable: true,
    value: Object.freeze({ trace: send(1), debug: send(2), info: send(3), warn: send(4), error: send(5) }),
  });
})();
