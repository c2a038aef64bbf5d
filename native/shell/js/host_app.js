// __HOST__.app: the application's name and version and the shell's version.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd) => host.core.invoke('plugin:app|' + cmd, {});
  Object.defineProperty(host, 'app', {
    enumerable: true,
    value: Object.freeze({
      getName: () => call('name'),
      getVersion: () => call('version'),
      getHostVersion: () => call('host_version'),
    }),
  });
})();
