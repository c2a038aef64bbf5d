// __HOST__.clipboardManager: text to and from the system clipboard.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd, args) => host.core.invoke('plugin:clipboard-manager|' + cmd, args);
  Object.defineProperty(host, 'clipboardManager', {
    enumerable: true,
    value: Object.freeze({
      writeText: (text) => call('write_text', { text: String(text) }),
      readText: () => call('read_text', {}),
      clear: () => call('clear', {}),
    }),
  });
})();
