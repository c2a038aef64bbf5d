// Start-up figures of the real program:
//   1. time from asking for a window to the page's load event (median of runs, through
//      WebKitWebDriver, so it includes the driver's own start of the program), and the page's own
//      navigation-to-load time;
//   2. memory after start in normal (non-automation) mode: PSS of the program and the web
//      engine's processes it started, from /proc.
// Prints figures only. Needs the built program (bash scripts/build) and a display (xvfb-run -a).
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { binary, homeEnv, makeHome, sleep, startApp } from '../tests/e2e/harness.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const walls = [];
const pages = [];
for (let i = 0; i < runs; i++) {
  const t0 = performance.now();
  const app = await startApp();
  walls.push(performance.now() - t0);
  pages.push(await app.execute(() => {
    const [nav] = performance.getEntriesByType('navigation');
    return nav.loadEventEnd - nav.startTime;
  }));
  await app.quit();
}
console.log(`start to page load (driver included): ${median(walls).toFixed(0)} ms; page navigation to load: ${median(pages).toFixed(0)} ms (median of ${runs})`);

// The processes below `root`, itself included.
function tree(root) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const ppid = Number(readFileSync(`/proc/${entry}/stat`, 'utf8').split(') ')[1].split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch { /* gone */ }
  }
  const all = [];
  const walk = (pid) => { all.push(pid); for (const c of children.get(pid) ?? []) walk(c); };
  walk(root);
  return all;
}

function pssKb(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

const home = makeHome();
const child = spawn(binary, [], {
  env: homeEnv(home),
  stdio: 'ignore',
});
await sleep(4000);
const pids = tree(child.pid);
const names = pids.map((p) => { try { return readFileSync(`/proc/${p}/comm`, 'utf8').trim(); } catch { return '?'; } });
const total = pids.reduce((sum, p) => sum + pssKb(p), 0);
console.log(`memory after start: ${(total / 1024).toFixed(0)} MB PSS over ${pids.length} processes (${names.join(', ')})`);
child.kill('SIGTERM');
