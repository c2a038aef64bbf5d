// Memory held by sends that a newer send has overtaken: the real program, one loopback server
// whose bodies never end (each stream paced to BENCH_STREAM_MB_S megabytes a second), and
// BENCH_SENDS clicks on Send half a second apart. Prints the PSS of the program and its web
// engine processes before the first Send and over the BENCH_HOLD_S seconds after the last, and
// how many streams were still open then. It asserts nothing.
import { createServer } from 'node:http';
import { startApp, sleep, waitFor } from '../tests/e2e/harness.mjs';
import { openRequestTab, setUrl } from '../tests/e2e/exchange_driver.mjs';
import { processTree, totalPssKb } from './process_memory.mjs';

const SENDS = Number(process.env.BENCH_SENDS ?? 5);
const STREAM_MB_S = Number(process.env.BENCH_STREAM_MB_S ?? 20);
const HOLD_S = Number(process.env.BENCH_HOLD_S ?? 8);

const chunk = Buffer.alloc(64 * 1024, 'x');
const streams = [];
const server = createServer((req, res) => {
  const stream = { open: true };
  streams.push(stream);
  res.writeHead(200, { 'content-type': 'text/plain' });
  const per_tick = Math.max(1, Math.round((STREAM_MB_S * 1024 * 1024) / chunk.length / 100));
  const timer = setInterval(() => { for (let i = 0; i < per_tick; i += 1) res.write(chunk); }, 10);
  res.on('close', () => { clearInterval(timer); stream.open = false; });
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

const app = await startApp();
const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;
try {
  await openRequestTab(app);
  await setUrl(app, `http://127.0.0.1:${server.address().port}/endless`);
  await sleep(1000);
  const before = totalPssKb(processTree(app.driver.pid));
  for (let n = 1; n <= SENDS; n += 1) {
    await app.click('#send_request');
    await waitFor(() => streams.length === n, { what: `transfer ${n}` });
    await sleep(500);
  }
  let peak = 0;
  let last = 0;
  for (let s = 0; s < HOLD_S * 2; s += 1) {
    await sleep(500);
    last = totalPssKb(processTree(app.driver.pid));
    peak = Math.max(peak, last);
  }
  console.log(`${SENDS} Sends, endless bodies at ${STREAM_MB_S} MB/s each, held ${HOLD_S} s after the last:`);
  console.log(`  PSS before the first Send: ${mb(before)}`);
  console.log(`  PSS at the end: ${mb(last)} (+${mb(last - before)}), peak ${mb(peak)} (+${mb(peak - before)})`);
  console.log(`  streams still open: ${streams.filter((s) => s.open).length} of ${streams.length}`);
} finally {
  await app.quit();
  server.closeAllConnections();
  server.close();
}
