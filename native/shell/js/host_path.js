// __HOST__.path: base directories and path operations, answered by the shell's path group.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd, args) => host.core.invoke('plugin:path|' + cmd, args);
  const BaseDirectory = Object.freeze({
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8,
    Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15,
    AppCache: 16, AppLog: 17, Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22, Template: 23,
  });
  const dir = (directory) => () => call('resolve_directory', { directory });
  Object.defineProperty(host, 'path', {
    enumerable: true,
    value: Object.freeze({
      BaseDirectory,
      sep: '/',
      delimiter: ':',
      resolveDirectory: (directory, path) => call('resolve_directory', { directory, path }),
      appConfigDir: dir(BaseDirectory.AppConfig),
      appDataDir: dir(BaseDirectory.AppData),
      appLocalDataDir: dir(BaseDirectory.AppLocalData),
      appCacheDir: dir(BaseDirectory.AppCache),
      appLogDir: dir(BaseDirectory.AppLog),
      homeDir: dir(BaseDirectory.Home),
      tempDir: dir(BaseDirectory.Temp),
      resolve: (...paths) => call('resolve', { paths }),
      normalize: (path) => call('normalize', { path }),
      join: (...paths) => call('join', { paths }),
      dirname: (path) => call('dirname', { path }),
      extname: (path) => call('extname', { path }),
      basename: (path, ext) => call('basename', { path, ext }),
      isAbsolute: (path) => call('is_absolute', { path }),
    }),
  });
})();
