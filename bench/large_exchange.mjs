// Large, slow and stuck exchanges against one loopback server, in one run of the real program:
//   bodies  - per body (JSON of 1 KB, 1 MB, 10 MB, 25 MB; one-line text/plain of 1 MiB made of
//             words or of one base64 token; JSON holding a 1.4 MB base64 string): Send to
//             status line shown, Send to Pretty view ready, the page's longest main-thread stall
//             meanwhile, peak PSS of the program's processes; curl against the same server beside;
//   hung    - a file write answered while 50 requests to a server that never answers are pending;
//   sends   - 50 sends of a 10 MB JSON response in a row, counting exits of the program;
//   bridge  - 10 s of bridge calls with 100 in flight, counting exits of the program.
// Every wait is bounded, so a frozen or crashed program is reported ("not shown after N s", the
// exit code) and replaced by a fresh one instead of hanging the run.
// Prints figures only. Needs the built program (bash scripts/build) and a display (xvfb-run -a).
import { existsSync, readFileSync } from 'node:fs';
import { createServer as createTcpServer } from 'node:net';
import { cpus, loadavg } from 'node:os';
import beautify from 'js-beautify';
import { sleep, startApp } from '../tests/e2e/harness.mjs';
import { beautify_options } from '../src/formatter.js';
import '../src/json_compact.js';
import { bigJson, openRequestTab, setMethod, setUrl, startServer } from '../tests/e2e/exchange_driver.mjs';
import { base64_line, words_line } from '../tests/e2e/long_line_bodies.mjs';
import { curlTimes } from './curl_times.mjs';
import { processName, processTree, totalPssKb } from './process_memory.mjs';

const list = (name, all) => (process.env[name] ? process.env[name].split(',').map((s) => s.trim()) : all);
const steps = new Set(list('BENCH_STEPS', ['bodies', 'hung', 'sends', 'bridge']));
const bodyNames = list('BENCH_BODIES', ['1k', '1m', '10m', '25m', 'indented10m', 'text1m', 'token1m', 'b64json']);
const seconds = (name, fallback) => Number(process.env[name] ?? fallback) * 1000;
const sendBound = seconds('BENCH_SEND_BOUND', 90);
const curlRuns = Number(process.env.BENCH_CURL_RUNS ?? 3);
// The small body is timed over several sends (medians), the others once each.
const smallRuns = Number(process.env.BENCH_SMALL_RUNS ?? 10);
// A body whose send ends in an exit or a freeze is tried again on a fresh program, up to this often.
const bodyTries = Number(process.env.BENCH_BODY_TRIES ?? 3);
const sendCount = Number(process.env.BENCH_SENDS ?? 50);
const sendsBound = seconds('BENCH_SENDS_BOUND', 1200);
const hungCount = Number(process.env.BENCH_HUNG ?? 50);
const writeBound = seconds('BENCH_WRITE_BOUND', 10);
const bridgeTime = seconds('BENCH_BRIDGE_SECONDS', 10);
const bridgeInFlight = Number(process.env.BENCH_BRIDGE_IN_FLIGHT ?? 100);
const bridgeKinds = list('BENCH_BRIDGE_KINDS', ['version', 'read', 'fetch']);
// Past this many exits in one step the program is not started again (a crash at every start would
// otherwise fill the step's whole time with restarts).
const maxExits = Number(process.env.BENCH_MAX_EXITS ?? 20);
// The stall probe keeps running this long after the send is complete, so that work the display
// leaves for later (the preview's load, a last editor step) is still counted.
const tailMs = Number(process.env.BENCH_TAIL_MS ?? 500);

const MB = 1000 * 1000;

const bodyKinds = {
  '1k': { label: 'JSON 1 KB', type: 'application/json', make: (v) => bigJson(1000, v) },
  '1m': { label: 'JSON 1 MB', type: 'application/json', make: (v) => bigJson(MB, v) },
  '10m': { label: 'JSON 10 MB', type: 'application/json', make: (v) => bigJson(10 * MB, v) },
  '25m': { label: 'JSON 25 MB', type: 'application/json', make: (v) => bigJson(25 * MB, v) },
  // The 10 MB body indented by two spaces (about 19 MB): its white space is dropped for Raw.
  'indented10m': { label: 'JSON 10 MB, indented', type: 'application/json', make: (v) => JSON.stringify(JSON.parse(bigJson(10 * MB, v)), null, 2) },
  'text1m': { label: 'text 1 MiB, 1 line of words', type: 'text/plain', make: (v) => words_line(1024 * 1024, v) },
  'token1m': { label: 'text 1 MiB, 1 base64 token', type: 'text/plain', make: (v) => base64_line(1024 * 1024 - v) },
  'b64json': { label: 'JSON with a 1.4 MB base64 string', type: 'application/json',
    make: (v) => JSON.stringify({ data: [{ b64_json: base64_line(1400 * 1000 - v) }] }) },
};
// Bodies sent several times in a row come in two slightly different variants, sent in turn, so
// that the Pretty view of one send never already holds the text the next one waits for (and the
// bench never has to touch the response area itself).
const repeated = new Set(['1k', '10m']);

// What the Pretty view holds once it is ready: JSON without the white space between its tokens,
// beautified with the display's own options, any other text as received. The page compares cheap marks of it
// (line count; length, head and tail of the first two and last two lines), never the whole text.
function prettyMarks(body, type) {
  const text = type.includes('json') ? beautify.js(globalThis.compact_json_text(body), beautify_options) : body;
  const lines = text.split('\n');
  const at = [...new Set([0, 1, lines.length - 2, lines.length - 1])].filter((i) => i >= 0 && i < lines.length);
  return {
    lines: lines.length,
    marks: at.map((i) => [i, lines[i].length, lines[i].slice(0, 40), lines[i].slice(-40)]),
  };
}

const wanted = new Set(steps.has('bodies') ? bodyNames : []);
if (steps.has('bodies')) wanted.add('1k');
if (steps.has('sends')) wanted.add('10m');
if (steps.has('bridge')) wanted.add('1m');
const bodies = {};
for (const name of wanted) {
  const kind = bodyKinds[name];
  if (!kind) throw new Error(`unknown body ${name}; known: ${Object.keys(bodyKinds).join(', ')}`);
  process.stderr.write(`preparing ${kind.label}...\n`);
  const variants = [];
  for (let v = 0; v < (repeated.has(name) ? 2 : 1); v++) {
    const text = kind.make(v);
    variants.push({ path: `/${name}/${v}`, bytes: Buffer.from(text), expected: prettyMarks(text, kind.type) });
  }
  bodies[name] = { ...kind, name, variants, sent: 0 };
}
const variantAt = new Map(Object.values(bodies).flatMap((b) => b.variants.map((v) => [v.path, { body: b, variant: v }])));

const server = await startServer((req, res) => {
  const found = variantAt.get(new URL(req.url, 'http://x').pathname);
  if (!found) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'content-type': found.body.type, 'content-length': found.variant.bytes.length });
  res.end(found.variant.bytes);
});

// A server that takes connections and never reads or answers; once released, it drops every
// connection at once, so that the requests still queued behind the hung ones fail quickly too.
const hungSockets = new Set();
let hungReleased = false;
const hungServer = createTcpServer((socket) => {
  if (hungReleased) {
    socket.destroy();
    return;
  }
  hungSockets.add(socket);
  socket.on('error', () => {});
  socket.on('close', () => hungSockets.delete(socket));
});
await new Promise((r) => hungServer.listen(0, '127.0.0.1', r));
const hungUrl = `http://127.0.0.1:${hungServer.address().port}/never`;

// ---- the program, replaced when it exits or freezes ----

// Settles with {value} or {error}, or with {timedOut} after `ms`; a late answer is dropped.
function bounded(promise, ms) {
  let timer;
  const guarded = promise.then((value) => ({ value }), (error) => ({ error }));
  return Promise.race([guarded, new Promise((r) => { timer = setTimeout(() => r({ timedOut: true }), ms); })])
    .finally(() => clearTimeout(timer));
}

class Program {
  async start() {
    // MOXEL_BINARY runs the bench against another build of the program.
    this.app = await startApp({ env: process.env.MOXEL_BINARY ? { MOXEL_BINARY: process.env.MOXEL_BINARY } : {} });
    this.pid = processTree(this.app.driver.pid).find((p) => processName(p) === 'moxel');
    await openRequestTab(this.app);
    await setMethod(this.app, 'GET');
  }

  // The program and the web engine's processes it started.
  processes() {
    return this.pid ? processTree(this.pid) : [];
  }

  // The program's exit code once it has ended on its own, else null.
  exitCode() {
    const file = this.app.home.exitFile;
    return existsSync(file) ? Number(readFileSync(file, 'utf8').trim()) : null;
  }

  // Waits up to `ms` for an exit the driver has already seen; null when the program still runs.
  async waitForExit(ms) {
    const end = Date.now() + ms;
    while (this.exitCode() === null && Date.now() < end) await sleep(100);
    return this.exitCode();
  }

  // Ends a frozen program (or the remains of a crashed one) and starts a fresh one.
  async replace() {
    if (this.pid && this.exitCode() === null) {
      try { process.kill(this.pid, 'SIGKILL'); } catch { /* already gone */ }
    }
    this.app.driver.kill();
    await this.start();
  }

  async restart() {
    const code = await this.quit();
    if (code === null && this.pid) {
      try { process.kill(this.pid, 'SIGKILL'); } catch { /* already gone */ }
    }
    await this.start();
  }

  async quit() {
    const code = this.exitCode();
    if (code !== null) {
      this.app.driver.kill();
      return code;
    }
    return bounded(this.app.quit(), 15000).then((r) => r.value ?? null);
  }
}

// Samples the summed PSS of the program's processes until stopped; gives idle and peak in MB.
function sampleMemory(program, intervalMs = 50) {
  const pids = program.processes();
  const idle = totalPssKb(pids);
  let peak = idle;
  const timer = setInterval(() => { peak = Math.max(peak, totalPssKb(pids)); }, intervalMs);
  return () => {
    clearInterval(timer);
    peak = Math.max(peak, totalPssKb(pids));
    return { idleMb: idle / 1024, peakMb: peak / 1024 };
  };
}

// ---- in the page ----

// Arms the watchers and clicks Send. A timer chain and a frame chain measure the longest gap
// between their runs (the main thread's stall); "shown" is the status line written with a status
// code or a failure; "pretty" is the editor holding the expected text's marks after that.
function armAndSend(expected, tail) {
  const s = { shownAt: null, prettyAt: null, status: null, failed: false, maxGap: 0, maxFrameGap: 0, frames: 0, done: false };
  window.__bench_send = s;
  const target = document.getElementById('status_info');
  const prettyReady = () => {
    if (response_editor.lineCount() !== expected.lines) return false;
    return expected.marks.every(([i, length, head, end]) => {
      const line = response_editor.getLine(i);
      return line.length === length && line.startsWith(head) && line.endsWith(end);
    });
  };
  let endAt = null;
  // The status line is written only where it changes: a send whose status, time and size read as
  // the last one's changes nothing there. The response half is aria-busy from the click until the
  // outcome is on view, so its end also counts as shown when the observer saw nothing.
  const area = document.getElementById('response_body_wrapper');
  const shownByArea = (now) => {
    if (s.shownAt !== null || !area || area.getAttribute('aria-busy') === 'true') return;
    const span = target.querySelector('span');
    s.shownAt = now - t0;
    s.status = target.textContent.trim();
    s.failed = Boolean(span?.classList.contains('red'));
    observer.disconnect();
  };
  const check = (now) => {
    shownByArea(now);
    if (s.shownAt !== null && s.prettyAt === null && !s.failed && prettyReady()) s.prettyAt = now - t0;
    if (endAt === null && s.shownAt !== null && (s.prettyAt !== null || s.failed)) endAt = now;
    if (endAt !== null && now - endAt >= tail) s.done = true;
  };
  const observer = new MutationObserver(() => {
    const span = target.querySelector('span');
    const text = span?.textContent.trim() ?? '';
    if (!/^\d{3}/.test(text) && !span?.classList.contains('red')) return;
    s.shownAt = performance.now() - t0;
    s.status = target.textContent.trim();
    s.failed = span.classList.contains('red');
    observer.disconnect();
    check(performance.now());
  });
  // The whole status line: a send with the last one's status changes only its time and size.
  observer.observe(document.getElementById('request_meta') ?? target, { childList: true, subtree: true, characterData: true });
  let last = performance.now();
  const tick = () => {
    const now = performance.now();
    s.maxGap = Math.max(s.maxGap, now - last);
    last = now;
    check(now);
    if (!s.done) setTimeout(tick, 4);
  };
  let lastFrame = null;
  const frame = () => {
    const now = performance.now();
    if (lastFrame !== null) s.maxFrameGap = Math.max(s.maxFrameGap, now - lastFrame);
    lastFrame = now;
    s.frames += 1;
    if (!s.done) requestAnimationFrame(frame);
  };
  const t0 = performance.now();
  setTimeout(tick, 4);
  requestAnimationFrame(frame);
  document.getElementById('send_request').click();
  return true;
}

// One Send of `body` through the form, bounded; gives the page's figures, or why there are none.
async function timedSend(program, body, { withMemory = true } = {}) {
  const { app } = program;
  const variant = body.variants[body.sent++ % body.variants.length];
  const stopMemory = withMemory ? sampleMemory(program) : null;
  const t0 = Date.now();
  let result = { timedOut: true };
  const armed = await bounded(setUrl(app, server.url(variant.path)).then(() => app.execute(armAndSend, variant.expected, tailMs)), sendBound);
  if (!armed.timedOut && !armed.error) {
    let last = null;
    result = null;
    while (!result) {
      const code = program.exitCode();
      if (code !== null) result = { exited: code, last };
      else if (Date.now() - t0 > sendBound) result = { timedOut: true, last };
      else {
        // One question to the page at a time: a frozen page answers none until it thaws.
        const r = await bounded(app.execute(() => window.__bench_send), sendBound - (Date.now() - t0));
        if (r.value?.done) result = r.value;
        else if (r.value) last = r.value;
        else if (r.error && program.exitCode() === null) await sleep(200);
        if (!result) await sleep(100);
      }
    }
  } else if (program.exitCode() !== null) {
    result = { exited: program.exitCode() };
  } else if (armed.error) {
    result = { error: armed.error.message };
  }
  const memory = stopMemory?.();
  return { ...result, memory, after: Date.now() - t0 };
}

// "3 (code 139 x2, code 133)" or "0".
function exitSummary(codes) {
  if (!codes.length) return '0';
  const counts = new Map();
  for (const c of codes) counts.set(c, (counts.get(c) ?? 0) + 1);
  return `${codes.length} (${[...counts].map(([c, n]) => `code ${c}${n > 1 ? ` x${n}` : ''}`).join(', ')})`;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v) => (v == null ? '-' : `${v < 20 ? v.toFixed(1) : Math.round(v)} ms`);
const mb = (v) => `${Math.round(v)} MB`;
const boundText = (r) => {
  if (r.exited != null) return `program exited (code ${r.exited}) ${(r.after / 1000).toFixed(1)} s after Send`;
  if (r.error) return `the send could not be started: ${r.error}`;
  return `not shown after ${sendBound / 1000} s`;
};

// ---- steps ----

// A window without focus under Xvfb may get few or no frames: the frame gap is only given when
// at least two frames ran.
const frameGap = (r) => (r.frames >= 2 ? ms(r.maxFrameGap) : `- (${r.frames} frames)`);

async function bodiesStep(program) {
  console.log(`\n## Bodies (Send through the form, each body on a fresh program; ${smallRuns} sends of the 1 KB body (medians; longest stall and peak: the largest), one of each other; times from sends without memory sampling, PSS from the same sends again on a fresh program; curl: median of ${curlRuns}, or of ${smallRuns} for 1 KB)`);
  // Each program's first send builds the User-Agent: a 1 KB send first, not counted.
  await timedSend(program, bodies['1k'], { withMemory: false });
  console.log('| body | curl total | Send -> status shown | Send -> Pretty ready | longest stall: timer / frame | PSS idle -> peak (above idle) | status |');
  console.log('|---|---|---|---|---|---|---|');
  const notes = [];
  let previous = null;
  for (const name of bodyNames) {
    const body = bodies[name];
    if (previous) {
      // Work the display left for later (the preview's load) may hold the page past the probe:
      // say how long. Then a fresh program, so that one body's memory and leftovers are not
      // charged to the next.
      const t0 = Date.now();
      const ready = await bounded(program.app.execute(() => 1), sendBound);
      const busy = Date.now() - t0;
      if (ready.timedOut) notes.push(`after ${previous}: the page did not answer a script for ${sendBound / 1000} s`);
      else if (busy > 1000) notes.push(`after ${previous}: the page answered a script again only ${ms(busy)} after the probe ended`);
      await program.restart();
      await timedSend(program, bodies['1k'], { withMemory: false });
    }
    previous = body.label;
    const runs = name === '1k' ? smallRuns : 1;
    const curl = median((await curlTimes(server.url(body.variants[0].path), name === '1k' ? smallRuns : curlRuns)).own);
    // Reading a process's PSS walks its whole address space and holds its memory map meanwhile
    // (up to ~45 ms for the web process here), which stalls that process: times and stalls come
    // from sends without sampling, the memory from the same sends again on a fresh program.
    const sendAll = async (withMemory) => {
      const results = [];
      for (let i = 0; i < runs; i++) {
        const r = await timedSend(program, body, { withMemory });
        results.push(r);
        if (!r.done) break;
      }
      return results;
    };
    for (let attempt = 1; attempt <= bodyTries; attempt++) {
      let results = await sendAll(false);
      let mem = 'not measured';
      if (results.every((x) => x.done)) {
        await program.restart();
        await timedSend(program, bodies['1k'], { withMemory: false });
        const sampled = await sendAll(true);
        const idle = Math.min(...sampled.map((x) => x.memory.idleMb));
        const peak = Math.max(...sampled.map((x) => x.memory.peakMb));
        mem = `${mb(idle)} -> ${mb(peak)} (+${mb(peak - idle)})`;
        if (!sampled.every((x) => x.done)) results = sampled;
      }
      const r = results.at(-1);
      const label = attempt > 1 ? `${body.label}, try ${attempt}` : body.label;
      if (results.every((x) => x.done)) {
        const shown = median(results.map((x) => x.shownAt));
        const pretty = r.failed ? 'failed send' : ms(median(results.map((x) => x.prettyAt)));
        const stall = Math.max(...results.map((x) => x.maxGap));
        const framed = results.filter((x) => x.frames >= 2);
        const frames = framed.length
          ? { frames: 2, maxFrameGap: Math.max(...framed.map((x) => x.maxFrameGap)) }
          : { frames: Math.max(...results.map((x) => x.frames)) };
        console.log(`| ${label} | ${ms(curl)} | ${ms(shown)} | ${pretty} | ${ms(stall)} / ${frameGap(frames)} | ${mem} | ${r.status} |`);
        if (name === '1k') small = { shown, curl };
        break;
      }
      const seen = r.last ? ` (seen: status ${ms(r.last.shownAt)}, pretty ${ms(r.last.prettyAt)}, stall so far ${ms(r.last.maxGap)})` : '';
      console.log(`| ${label} | ${ms(curl)} | ${boundText(r)}${seen} | - | - | ${mem} | - |`);
      await program.replace();
    }
  }
  if (notes.length) console.log('');
  for (const n of notes) console.log(`- ${n}`);
  if (small) console.log(`\n1 KB: Send -> status shown is ${(small.shown / small.curl).toFixed(1)} x curl's total (${ms(small.shown - small.curl)} more)`);
}
let small = null;

// Issues `count` requests that never get an answer, then one file write; gives the write's
// answer time (or that it had none within `bound`).
function writeWhileHung(url, count, bound) {
  const fs = __HOST__.fs;
  window.__bench_hung = [];
  for (let i = 0; i < count; i++) {
    window.__bench_hung.push(__HOST__.http.fetch(`${url}?${i}`).then(() => 'answered', () => 'failed'));
  }
  return new Promise((r) => setTimeout(r, 300)).then(() => {
    const w = { answeredAt: null, error: null };
    window.__bench_write = w;
    const t0 = performance.now();
    w.t0 = t0;
    const write = fs.writeTextFile('bench_write_probe.txt', `written at ${Date.now()}`, { baseDir: fs.BaseDirectory.AppLocalData })
      .then(() => { w.answeredAt = performance.now() - t0; }, (e) => { w.answeredAt = performance.now() - t0; w.error = String(e); });
    return Promise.race([write, new Promise((r) => setTimeout(r, bound))]).then(() => ({ ...w }));
  });
}

async function hungStep(program) {
  console.log(`\n## File write with ${hungCount} hung requests pending`);
  const { app } = program;
  const idle = await bounded(app.executeAsync(writeWhileHung, hungUrl, 0, writeBound), writeBound + 5000);
  const idleText = idle.value?.value?.answeredAt != null ? ms(idle.value.value.answeredAt) : `not answered after ${writeBound / 1000} s`;
  const r = await bounded(app.executeAsync(writeWhileHung, hungUrl, hungCount, writeBound), writeBound + 10000);
  const accepted = hungSockets.size;
  const w = r.value?.value;
  let text;
  if (r.timedOut || !w) text = program.exitCode() !== null ? `program exited (code ${program.exitCode()})` : 'the page did not answer';
  else if (w.answeredAt != null) text = `${ms(w.answeredAt)}${w.error ? ` (error: ${w.error})` : ''}`;
  else text = `not answered after ${writeBound / 1000} s`;
  console.log(`- file write, nothing pending: ${idleText}`);
  console.log(`- file write, ${hungCount} requests pending (${accepted} connections held by the server): ${text}`);
  if (w && w.answeredAt == null) {
    // Once the hung connections close, the queued write should go through.
    const closedAt = performance.now();
    hungReleased = true;
    for (const s of hungSockets) s.destroy();
    const end = Date.now() + writeBound;
    let late = null;
    while (Date.now() < end && late == null) {
      const q = await bounded(app.execute(() => window.__bench_write.answeredAt), 2000);
      late = q.value ?? null;
      if (late == null) await sleep(100);
    }
    console.log(`- that write once the hung server dropped its connections: ${late == null ? `still not answered after ${writeBound / 1000} s` : `answered ${ms(performance.now() - closedAt)} later`}`);
  }
  hungReleased = true;
  for (const s of hungSockets) s.destroy();
  await bounded(app.executeAsync(() => Promise.all(window.__bench_hung)), 10000);
  hungReleased = false;
  if (program.exitCode() !== null) console.log(`- program exited (code ${program.exitCode()})`);
}

async function sendsStep(program) {
  console.log(`\n## ${sendCount} sends of JSON 10 MB in a row`);
  const exits = [];
  const timeouts = [];
  let failed = 0;
  const shown = [];
  const started = Date.now();
  let i = 0;
  let stop = null;
  while (i < sendCount && !stop) {
    if (Date.now() - started >= sendsBound) {
      stop = `stopped at the ${sendsBound / 1000} s bound`;
      break;
    }
    i += 1;
    const r = await timedSend(program, bodies['10m'], { withMemory: false });
    if (r.done) {
      shown.push(r.shownAt);
      if (r.failed) failed += 1;
      process.stderr.write('.');
      continue;
    }
    process.stderr.write(r.exited != null ? 'X' : 'T');
    if (r.exited != null) exits.push(r.exited);
    // A page that still answered the bench's questions was not frozen: its send never showed.
    else timeouts.push(`${i}${r.last ? (r.last.shownAt == null ? ' answering, no status' : ' status, no Pretty') : ' frozen'}`);
    await program.replace();
    if (exits.length >= maxExits) stop = `stopped after ${maxExits} exits`;
  }
  process.stderr.write('\n');
  const alive = program.exitCode() === null;
  console.log(`- sends: ${i} of ${sendCount} in ${Math.round((Date.now() - started) / 1000)} s${stop ? ` (${stop})` : ''}`);
  console.log(`- shown: ${shown.length} (median Send -> status ${ms(median(shown))}), failed sends: ${failed}`);
  console.log(`- program exits: ${exitSummary(exits)}; not complete after ${sendBound / 1000} s (killed): ${timeouts.length}${timeouts.length ? ` (sends ${timeouts.join(', ')})` : ''}`);
  console.log(`- program alive at the end: ${alive ? 'yes' : 'no'}`);
}

// Keeps `inFlight` bridge calls going for `duration` ms: the app's version (a small answer), a
// 256 KB file read (a bytes answer) and a fetch of the 1 MB body (a transfer with a bytes answer),
// in turn; gives the counts.
function bridgeLoad(duration, inFlight, fetchUrl, kindNames) {
  const fs = __HOST__.fs;
  const options = { baseDir: fs.BaseDirectory.AppLocalData };
  const counts = { calls: 0, ok: 0, failed: 0, firstError: null, slowest: 0 };
  return fs.writeTextFile('bench_bridge_read.txt', 'x'.repeat(256 * 1024), options).then(() => {
    const all = {
      version: () => __HOST__.app.getVersion(),
      read: () => fs.readFile('bench_bridge_read.txt', options),
      fetch: () => __HOST__.http.fetch(fetchUrl).then((r) => r.arrayBuffer()),
    };
    const kinds = kindNames.map((k) => all[k]);
    const end = performance.now() + duration;
    let n = 0;
    const worker = () => {
      if (performance.now() >= end) return Promise.resolve();
      const t0 = performance.now();
      counts.calls += 1;
      return kinds[n++ % kinds.length]()
        .then(() => { counts.ok += 1; }, (e) => { counts.failed += 1; counts.firstError ??= String(e); })
        .then(() => { counts.slowest = Math.max(counts.slowest, performance.now() - t0); return worker(); });
    };
    return Promise.all(Array.from({ length: inFlight }, worker)).then(() => counts);
  });
}

// Runs the load for the whole duration; when the program exits, the exit is counted and a fresh
// program carries on with the time left.
async function bridgeStep(program) {
  console.log(`\n## ${bridgeTime / 1000} s of bridge calls with ${bridgeInFlight} in flight (${bridgeKinds.join(', ')} in turn)`);
  const totals = { calls: 0, ok: 0, failed: 0, slowest: 0, firstError: null };
  const exits = [];
  let left = bridgeTime;
  let frozen = false;
  while (left >= 500) {
    const t0 = Date.now();
    const r = await bounded(program.app.executeAsync(bridgeLoad, left, bridgeInFlight, server.url(bodies['1m'].variants[0].path), bridgeKinds), left + 60000);
    left -= Date.now() - t0;
    const c = r.value?.value;
    if (c) {
      totals.calls += c.calls;
      totals.ok += c.ok;
      totals.failed += c.failed;
      totals.slowest = Math.max(totals.slowest, c.slowest);
      totals.firstError ??= c.firstError;
      break;
    }
    const code = await program.waitForExit(5000);
    if (code === null) {
      frozen = !!r.timedOut;
      if (!frozen) totals.firstError ??= r.error?.message ?? r.value?.error;
      break;
    }
    exits.push({ code, after: bridgeTime - left });
    process.stderr.write(`bridge: program exited (code ${code}), ${Math.max(0, Math.round(left / 1000))} s left\n`);
    await program.replace();
    if (exits.length >= maxExits) break;
  }
  console.log(`- calls completed by runs that ended normally: ${totals.calls}, answered: ${totals.ok}, failed: ${totals.failed}${totals.firstError ? ` (first error: ${totals.firstError})` : ''}, slowest answer ${ms(totals.slowest)}`);
  if (frozen) console.log(`- the page did not finish within the bound (${(bridgeTime + 60000) / 1000} s)`);
  if (exits.length >= maxExits) console.log(`- stopped after ${maxExits} exits, with ${Math.round(left / 1000)} s of load left`);
  await sleep(1000);
  const code = program.exitCode();
  if (code !== null) exits.push({ code, after: bridgeTime - left });
  const answers = code === null && !(await bounded(program.app.execute(() => 1), 10000)).timedOut;
  const after = exits.map((e) => (e.after / 1000).toFixed(1));
  console.log(`- program exits: ${exitSummary(exits.map((e) => e.code))}${exits.length ? `, at ${after.join(', ')} s of load` : ''}; program alive and answering at the end: ${answers ? 'yes' : 'no'}`);
}

const program = new Program();
await program.start();
try {
  console.log(`# Large exchanges (${new Date().toISOString()}, load average ${loadavg().map((l) => l.toFixed(1)).join(' ')}, ${cpus().length} CPUs)`);
  let started = false;
  const order = [['bodies', bodiesStep], ['hung', hungStep], ['sends', sendsStep], ['bridge', bridgeStep]];
  for (const [name, step] of order) {
    if (!steps.has(name)) continue;
    // Each step on a fresh program, so that one step's leftovers (pending requests, a grown
    // heap) do not weigh on the next one's figures.
    if (program.exitCode() !== null) console.log(`\n(program exited with code ${program.exitCode()} after the previous step)`);
    if (started) await program.restart();
    started = true;
    await step(program);
  }
} finally {
  const code = await program.quit();
  console.log(`\nexit code of the last program at quit: ${code}`);
  for (const s of hungSockets) s.destroy();
  hungServer.close();
  await server.close();
}
