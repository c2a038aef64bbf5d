// Start-up figures of the real program:
//   1. time from asking for a window to the page's load event (median of runs, through
//      WebKitWebDriver, so it includes the driver's own start of the program), and the page's own
//      navigation-to-load time;
//   2. memory after start in normal (non-automation) mode: PSS of the program and the web
//      engine's processes it started, from /proc.
// Prints figures only. Needs the built program (bash scripts/build) and a display (xvfb-run -a).
import { spawn } from 'node:child_process';
import { binary, homeEnv, makeHome, sleep, startApp } from '../tests/e2e/harness.mjs';
import { processName, processTree, totalPssKb } from './process_memory.mjs';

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

const home = makeHome();
const child = spawn(binary, [], {
  env: homeEnv(home),
  stdio: 'ignore',
});
await sleep(4000);
const pids = processTree(child.pid);
const names = pids.map(processName);
const total = totalPssKb(pids);
console.log(`memory after start: ${(total / 1024).toFixed(0)} MB PSS over ${pids.length} processes (${names.join(', ')})`);
child.kill('SIGTERM');
