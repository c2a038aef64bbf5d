// A stand-in for the shell's text-file service in the local-data directory: a map of file
// names to texts, a log of every call in order, and names whose writes fail.
import assert from 'node:assert/strict';

const next_turn = () => new Promise((resolve) => setImmediate(resolve));

export function fake_disk(initial = {}) {
  const files = new Map(Object.entries(initial));
  const calls = [];
  const failing = new Set();
  return {
    files,
    calls,
    failing,
    writes: () => calls.filter(([op]) => op === 'write').map(([, name]) => name),
    reads: () => calls.filter(([op]) => op === 'read').map(([, name]) => name),
    // Each call answers on a later turn, so overlapping actions really interleave.
    async readTextFile(name, options) {
      assert.equal(options?.baseDir, 15);
      calls.push(['read', name]);
      await next_turn();
      if (!files.has(name)) throw new Error(`file not found: ${name}`);
      return files.get(name);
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
  app.opened_tabs = [];
  app.tab_history = [];
  app.current_tab = undefined;
  app.current_request = undefined;
  return disk;
}
