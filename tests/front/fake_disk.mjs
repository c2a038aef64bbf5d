// A stand-in for the shell's text-file service in the local-data directory: a map of file
// names to texts, a log of every call in order, and names whose writes, renames or reads fail.
import assert from 'node:assert/strict';

const next_turn = () => new Promise((resolve) => setImmediate(resolve));

export function fake_disk(initial = {}) {
  const files = new Map(Object.entries(initial));
  const calls = [];
  const failing = new Set();
  const stuck = new Set(); // names that cannot be renamed
  const unreadable = new Set(); // names that exist but whose reads fail
  const refused = new Map(); // name -> the service's refusal of its reads and existence checks (a link it will not follow)
  return {
    files,
    calls,
    failing,
    stuck,
    unreadable,
    refused,
    writes: () => calls.filter(([op]) => op === 'write').map(([, name]) => name),
    reads: () => calls.filter(([op]) => op === 'read').map(([, name]) => name),
    // Each call answers on a later turn, so overlapping actions really interleave.
    async readTextFile(name, options) {
      assert.equal(options?.baseDir, 15);
      calls.push(['read', name]);
      await next_turn();
      if (refused.has(name)) throw new Error(refused.get(name));
      if (!files.has(name)) throw new Error(`file not found: ${name}`);
      if (unreadable.has(name)) throw new Error(`not a regular file: ${name}`);
      return files.get(name);
    },
    async fileExists(name, options) {
      assert.equal(options?.baseDir, 15);
      calls.push(['exists', name]);
      await next_turn();
      if (refused.has(name)) throw new Error(refused.get(name));
      return files.has(name);
    },
    async rename(from, to, options) {
      assert.equal(options?.oldPathBaseDir, 15);
      assert.equal(options?.newPathBaseDir, 15);
      calls.push(['rename', from, to]);
      await next_turn();
      if (stuck.has(from)) throw new Error(`cannot rename: ${from}`);
      if (!files.has(from)) throw new Error(`file not found: ${from}`);
      files.set(to, files.get(from));
      files.delete(from);
    },
    async readDir(path, options) {
      assert.equal(options?.baseDir, 15);
      calls.push(['read_dir', path]);
      await next_turn();
      return [...files.keys()].sort().map((name) => ({ name, isDirectory: false, isFile: true, isSymlink: false }));
    },
    async writeTextFile(name, text, options) {
      assert.equal(options?.baseDir, 15);
      assert.equal(typeof text, 'string');
      calls.push(['write', name]);
      await next_turn();
      if (failing.has(name)) throw new Error(`disk full: ${name}`);
      files.set(name, text);
    },
  };
}

// Captures console.log lines (as joined text) for one test and keeps the output quiet.
export function capture_console(t) {
  const lines = [];
  t.mock.method(console, 'log', (...args) => { lines.push(args.map(String).join(' ')); });
  return lines;
}

// Puts a fresh fake disk behind `app`'s file calls and empties its tab state, as at a start
// with an empty local-data directory. Returns the disk.
export function attach_fake_disk(app, initial = {}) {
  const disk = fake_disk(initial);
  app.readTextFile = disk.readTextFile;
  app.writeTextFile = disk.writeTextFile;
  app.fileExists = disk.fileExists;
  app.rename = disk.rename;
  app.readDir = disk.readDir;
  app.opened_tabs = [];
  app.tab_history = [];
  app.current_tab = undefined;
  app.current_request = undefined;
  return disk;
}
