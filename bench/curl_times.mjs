// curl against the benches' loopback servers, as the yardstick of a send.
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

// curl runs asynchronously: the server it talks to lives in this process's event loop.
const run = promisify(execFile);

// `count` runs of curl fetching `url`: its own time_total and the wall time of each process, in ms.
export async function curlTimes(url, count) {
  const own = [];
  const wall = [];
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    const { stdout: out } = await run('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', url], { encoding: 'utf8' });
    wall.push(performance.now() - t0);
    own.push(Number(out) * 1000);
  }
  return { own, wall };
}
