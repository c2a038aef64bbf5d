// scripts/setup on a copy of the repo's set-up files, with the package tools faked on PATH: the
// package query reads chosen packages as missing, apt-get and npm only write down how they were
// called, and node says the version a case gives. Nothing on the machine is installed or changed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, symlinkSync, utimesSync, writeFileSync, existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const lowest = JSON.parse(readFileSync(join(repo, 'package.json'), 'utf8')).engines.node.replace(/^>=/, '');

// The real commands the script runs besides the faked ones; the PATH holds nothing else, so
// that a case can have no node at all.
const real_tools = ['bash', 'basename', 'dirname', 'sed', 'awk', 'chmod'];

const fakes = {
  // Every package reads as installed but those in FAKE_MISSING, as dpkg-query says it then.
  'dpkg-query': String.raw`
status=0
for p in "$@"; do
  case $p in -*) continue ;; esac
  if [[ " $FAKE_MISSING " == *" $p "* ]]; then
    echo "dpkg-query: no packages found matching $p" >&2
    status=1
  else
    printf 'ii |%s\n' "$p"
  fi
done
exit $status`,
  // Writes its call down; "installing" nodejs or npm puts a fake one on PATH.
  'apt-get': String.raw`
echo "apt-get $*" >>"$FAKE_LOG"
[ "$1" = install ] || exit 0
[ -z "$FAKE_APT_FAILS" ] || { echo "E: Unable to locate package $FAKE_MISSING" >&2; exit 100; }
for p in "$@"; do
  case $p in
    nodejs) printf '#!/bin/bash\necho v%s\n' "$FAKE_APT_NODE" >"$FAKE_BIN/node"; chmod +x "$FAKE_BIN/node" ;;
    npm) printf '#!/bin/bash\necho "npm $*" >>"$FAKE_LOG"\n' >"$FAKE_BIN/npm"; chmod +x "$FAKE_BIN/npm" ;;
  esac
done`,
  'apt-cache': String.raw`
printf 'nodejs:\n  Installed: (none)\n  Candidate: %s\n' "$FAKE_NODEJS_CANDIDATE"`,
  id: String.raw`echo "$FAKE_UID"`,
};

function write_script(path, body) {
  writeFileSync(path, `#!/bin/bash\n${body}\n`);
  chmodSync(path, 0o755);
}

// Runs the set-up in a fresh copy. `node`: the version the node on PATH gives, null for none;
// `npm_beside`: whether an npm comes with it; `modules`: whether node_modules is up to date.
function run_setup({ node = '20.20.2', npm_beside = node !== null, missing = '', uid = '0', candidate = '(none)',
                     apt_node = '', apt_fails = false, modules = false }) {
  const root = mkdtempSync(join(tmpdir(), 'moxel-setup-'));
  try {
    mkdirSync(join(root, 'scripts'));
    for (const file of ['scripts/setup', 'scripts/failure-report.sh', 'package.json']) {
      copyFileSync(join(repo, file), join(root, file));
    }
    writeFileSync(join(root, 'package-lock.json'), '{}\n');
    if (modules) {
      mkdirSync(join(root, 'node_modules'));
      writeFileSync(join(root, 'node_modules', '.package-lock.json'), '{}\n');
      const before = new Date(Date.now() - 60_000);
      utimesSync(join(root, 'package-lock.json'), before, before);
    }
    const bin = join(root, 'bin');
    const tools = join(root, 'tools');
    mkdirSync(bin);
    mkdirSync(tools);
    for (const [name, body] of Object.entries(fakes)) write_script(join(bin, name), body);
    if (node !== null) write_script(join(bin, 'node'), `echo v${node}`);
    if (npm_beside) write_script(join(bin, 'npm'), 'echo "npm $*" >>"$FAKE_LOG"');
    for (const tool of real_tools) {
      const found = spawnSync('bash', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).stdout.trim();
      symlinkSync(found, join(tools, tool));
    }
    const log = join(root, 'calls.log');
    const result = spawnSync('bash', [join(root, 'scripts', 'setup')], {
      encoding: 'utf8',
      env: {
        PATH: [bin, tools].join(delimiter), FAKE_BIN: bin, FAKE_LOG: log, FAKE_MISSING: missing, FAKE_UID: uid,
        FAKE_NODEJS_CANDIDATE: candidate, FAKE_APT_NODE: apt_node, FAKE_APT_FAILS: apt_fails ? 'yes' : '',
      },
    });
    const calls = existsSync(log) ? readFileSync(log, 'utf8').trim().split('\n') : [];
    return { status: result.status, stdout: result.stdout, stderr: result.stderr, calls };
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

const update = 'apt-get update -qq';
const install = (...names) => `apt-get install -y -qq --no-install-recommends ${names.join(' ')}`;
const npm_ci = 'npm ci --no-audit --no-fund';
// A version just older than `version`: 20.11.0 gives 20.10.99, 22.0.0 gives 21.99.99.
function just_before(version) {
  const [major, minor] = version.split('.').map(Number);
  return minor > 0 ? `${major}.${minor - 1}.99` : `${major - 1}.99.99`;
}
const get_node = `install Node.js ${lowest} or later from a source you trust`;

const cases = [
  ['everything in place: nothing is installed and nothing said',
    { modules: true }, { status: 0, stdout: '', stderr: '', calls: [] }],
  ['the npm packages not yet installed: npm ci, said first',
    {}, { status: 0, stdout: /npm packages/, stderr: '', calls: [npm_ci] }],
  ['one package missing: it is installed and the set-up goes on to the end',
    { missing: 'xclip' }, { status: 0, stdout: /^installing: xclip$/m, stderr: '', calls: [update, install('xclip'), npm_ci] }],
  ['Node.js older than the lowest: stops at once, naming both versions and what to do',
    { node: '18.20.4', missing: 'xclip' },
    { status: 1, stderr: new RegExp(`Node\\.js 18\\.20\\.4 found .*need Node\\.js ${lowest} or later: ${get_node}`), calls: [] }],
  ['the last release before the lowest stops too',
    { node: just_before(lowest) }, { status: 1, stderr: new RegExp(`Node\\.js ${just_before(lowest)} found`), calls: [] }],
  ['no Node.js and apt offers Debian 12\'s nodejs 18: stops before installing, says so',
    { node: null, missing: 'xclip', candidate: '18.20.4+dfsg-1~deb12u3' },
    { status: 1, stderr: new RegExp(`apt's nodejs is Node\\.js 18\\.20\\.4, older than the ${lowest} .*${get_node}`), calls: [update] }],
  ['no Node.js and apt offers none: says so',
    { node: null }, { status: 1, stderr: /apt offers no nodejs package/, calls: [update] }],
  ['no Node.js and apt offers a new enough one: nodejs, then npm, then the npm packages',
    { node: null, candidate: '22.12.0+dfsg-1', apt_node: '22.12.0' },
    { status: 0, stdout: /^installing: nodejs$/m, calls: [update, install('nodejs'), install('npm'), npm_ci] }],
  ['Node.js without its npm: says so',
    { npm_beside: false }, { status: 1, stderr: /npm is missing beside Node\.js 20\.20\.2/, calls: [] }],
  ['not root and a package missing: names it and how to install it',
    { uid: '1000', missing: 'xclip xvfb' },
    { status: 1, stderr: /missing packages: xvfb xclip\. Installing them needs root/, calls: [] }],
  ['apt-get cannot install: apt\'s message, then which packages',
    { missing: 'xclip', apt_fails: true },
    { status: 1, stderr: /E: Unable to locate package xclip\n.*could not install xclip/, calls: [update, install('xclip')] }],
];

for (const [name, given, expected] of cases) {
  test(`set-up: ${name}`, () => {
    const got = run_setup(given);
    assert.equal(got.status, expected.status, `exit status; stderr: ${got.stderr}`);
    for (const stream of ['stdout', 'stderr']) {
      if (expected[stream] instanceof RegExp) assert.match(got[stream], expected[stream]);
      else if (expected[stream] !== undefined) assert.equal(got[stream], expected[stream]);
    }
    assert.deepEqual(got.calls, expected.calls);
  });
}
