// __HOST__.os: platform facts. The constant ones come from the values the OS service's init script
// puts into the page, so they are answered synchronously.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const value = (key) => {
    const internals = window.__HOST_OS_PLUGIN_INTERNALS__;
    return internals ? internals[key] : undefined;
  };
  const call = (cmd) => host.core.invoke('plugin:os|' + cmd, {});
  Object.defineProperty(host, 'os', {
    enumerable: true,
    value: Object.freeze({
      platform: () => value('platform'),
      arch: () => value('arch'),
      family: () => value('family'),
      type: () => value('os_type'),
      version: () => value('version'),
      eol: () => value('eol'),
      exeExtension: () => value('exe_extension'),
      hostname: () => call('hostname'),
      locale: () => call('locale'),
    }),
  });
})();
