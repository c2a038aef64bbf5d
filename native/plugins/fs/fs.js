// __HOST__.fs: file and directory operations through the shell's file-system service.
(function () {
  const host = window.__HOST__;
  if (!host) return;
  const call = (cmd, args) => host.core.invoke('plugin:fs|' + cmd, args);

  const BaseDirectory = Object.freeze({
    Audio: 1, Cache: 2, Config: 3, Data: 4, LocalData: 5, Document: 6, Download: 7, Picture: 8,
    Public: 9, Video: 10, Resource: 11, Temp: 12, AppConfig: 13, AppData: 14, AppLocalData: 15,
    AppCache: 16, AppLog: 17, Desktop: 18, Executable: 19, Font: 20, Home: 21, Runtime: 22, Template: 23,
  });

  const pathText = (path) => (path instanceof URL ? decodeURIComponent(path.pathname) : String(path));

  // Bytes travel as they are (the bridge sends buffers beside the JSON arguments); a plain array
  // of numbers is turned into bytes first.
  function toBytes(data) {
    if (data instanceof ArrayBuffer || ArrayBuffer.isView(data)) return data;
    return Uint8Array.from(data);
  }

  function fileInfo(info) {
    const date = (ms) => (typeof ms === 'number' ? new Date(ms) : null);
    return { ...info, mtime: date(info.mtime), atime: date(info.atime), birthtime: date(info.birthtime) };
  }

  async function readTextFile(path, options) {
    const text = await call('read_text_file', { path: pathText(path), options });
    return text instanceof ArrayBuffer ? new TextDecoder().decode(text) : text;
  }

  async function readFile(path, options) {
    const data = await call('read_file', { path: pathText(path), options });
    return data instanceof ArrayBuffer ? new Uint8Array(data) : Uint8Array.from(data);
  }

  // Long text goes as its UTF-8 bytes, so it is never escaped into JSON on its way.
  const LONG_TEXT = 64 * 1024;
  async function writeTextFile(path, data, options) {
    const text = String(data);
    const sent = text.length >= LONG_TEXT ? new TextEncoder().encode(text) : text;
    await call('write_text_file', { path: pathText(path), data: sent, options });
  }

  async function writeFile(path, data, options) {
    await call('write_file', { path: pathText(path), data: toBytes(data), options });
  }

  Object.defineProperty(host, 'fs', {
    enumerable: true,
    value: Object.freeze({
      BaseDirectory,
      readTextFile,
      writeTextFile,
      readFile,
      writeFile,
      exists: (path, options) => call('exists', { path: pathText(path), options }),
      stat: async (path, options) => fileInfo(await call('stat', { path: pathText(path), options })),
      lstat: async (path, options) => fileInfo(await call('lstat', { path: pathText(path), options })),
      readDir: (path, options) => call('read_dir', { path: pathText(path), options }),
      mkdir: (path, options) => call('mkdir', { path: pathText(path), options }),
      remove: (path, options) => call('remove', { path: pathText(path), options }),
      rename: (oldPath, newPath, options) =>
        call('rename', { oldPath: pathText(oldPath), newPath: pathText(newPath), options }),
      copyFile: (fromPath, toPath, options) =>
        call('copy_file', { fromPath: pathText(fromPath), toPath: pathText(toPath), options }),
      truncate: (path, len, options) => call('truncate', { path: pathText(path), len, options }),
    }),
  });
})();
