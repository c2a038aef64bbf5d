// Loopback timings of the exchange, side by side in one run:
//   1. Send to displayed response for a small request, against curl to the same server (ratio);
//   2. Send to displayed (pretty) response for a 5 MB JSON body.
// Prints figures only. Needs the built program (bash scripts/build) and a display (xvfb-run -a).
import { startApp } from '../tests/e2e/harness.mjs';
import { startServer, openRequestTab, setUrl, setMethod, bigJson } from '../tests/e2e/exchange_driver.mjs';
import { curlTimes } from './curl_times.mjs';

const runs = Number(process.env.BENCH_RUNS ?? 20);
const bigRuns = Number(process.env.BENCH_BIG_RUNS ?? 3);


const small = JSON.stringify({ hello: 'world', n: 1 });
const big = bigJson(5 * 1000 * 1000);

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const fmt = (ms) => `${ms.toFixed(2)} ms`;

// In the page: click Send and wait until the display has been written. The response half is
// aria-busy from the click until the outcome is wholly on view (status line, tables, editor, raw
// view, preview). Frames are not waited for: a window without focus under Xvfb throttles them.
const timedSend = () => new Promise((resolve) => {
  const target = document.getElementById('response_body_wrapper');
  const t0 = performance.now();
  const observer = new MutationObserver(() => {
    if (target.getAttribute('aria-busy') === 'true') return;
    observer.disconnect();
    resolve(performance.now() - t0);
  });
  observer.observe(target, { attributes: true, attributeFilter: ['aria-busy'] });
  document.getElementById('send_request').click();
});

async function sendTimes(app, url, count) {
  await setUrl(app, url);
  const times = [];
  for (let i = 0; i < count; i++) {
    const { value, error } = await app.executeAsync(timedSend);
    if (error) throw new Error(error);
    times.push(value);
    process.stderr.write('.');
  }
  return times;
}

const server = await startServer((req, res) => {
  const body = req.url === '/big' ? big : small;
  res.writeHead(200, { 'content-type': 'application/json' });
  res.end(body);
});
const app = await startApp();
try {
  await openRequestTab(app);
  await setMethod(app, 'GET');
  await sendTimes(app, server.url('/small'), 3); // warm-up

  const moxel = await sendTimes(app, server.url('/small'), runs);
  const curl = await curlTimes(server.url('/small'), runs);
  const bigTimes = await sendTimes(app, server.url('/big'), bigRuns);
  const shownChars = await app.execute(() => response_editor.getValue().length);

  console.log(`small request (${small.length} bytes), ${runs} runs, medians:`);
  console.log(`  moxel Send -> displayed      ${fmt(median(moxel))}`);
  console.log(`  curl time_total              ${fmt(median(curl.own))}`);
  console.log(`  curl process wall time       ${fmt(median(curl.wall))}`);
  console.log(`  ratio moxel / curl time_total ${(median(moxel) / median(curl.own)).toFixed(1)}`);
  console.log(`  ratio moxel / curl wall       ${(median(moxel) / median(curl.wall)).toFixed(2)}`);
  console.log(`5 MB JSON (${big.length} bytes), ${bigRuns} runs:`);
  console.log(`  moxel Send -> displayed pretty ${bigTimes.map(fmt).join(', ')} (median ${fmt(median(bigTimes))})`);
  console.log(`  pretty text shown              ${shownChars} characters`);
} finally {
  await app.quit();
  await server.close();
}
