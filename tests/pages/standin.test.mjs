// The stand-in command-line tool (standin/cli-runtime/dist/index.js), run as
// the app runs it: node, the entry file, then the arguments.
//   node --test tests/pages/standin.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ENTRY = path.resolve(path.dirname(fileURLToPath(import.meta.url)),
  '../../standin/cli-runtime/dist/index.js');
const START_LIMIT_MS = 10_000;  // generous: only a hung start should hit it

function run(args) {
  return spawnSync(process.execPath, [ENTRY, ...args], { encoding: 'utf8', timeout: START_LIMIT_MS });
}

async function freePort() {
  const server = net.createServer();
  server.listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// The raw answer to the probe the app sends, or null while nothing listens.
function probe(port) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let answer = '';
    socket.setEncoding('latin1');
    socket.on('connect', () => {
      socket.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nConnection: close\r\n\r\n`);
    });
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => resolve(answer));
    socket.on('error', () => resolve(null));
  });
}

// "connected", or the error code of the failed connection.
function connectOutcome(port, host) {
  return new Promise((resolve) => {
    const socket = net.connect(port, host);
    socket.on('connect', () => { socket.destroy(); resolve('connected'); });
    socket.on('error', (error) => resolve(error.code));
  });
}

async function probeUntilAnswered(port, child) {
  const deadline = Date.now() + START_LIMIT_MS;
  while (Date.now() < deadline && child.exitCode === null) {
    const answer = await probe(port);
    if (answer !== null) return answer;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  return null;
}

function startViewer(port, env = process.env) {
  const args = [ENTRY, 'viewer', '--port', String(port), '--no-open'];
  return spawn(process.execPath, args, { env, stdio: 'ignore' });
}

test('viewer answers with the local-only marker and stops on SIGTERM with status 0', async (t) => {
  const port = await freePort();
  const child = startViewer(port,
    { ...process.env, ORVANE_DESKTOP_APP_VERSION: '9.8.7', ORVANE_PGLITE_ASSETS: '/tmp/assets' });
  const exited = once(child, 'exit');
  t.after(() => { if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL'); });

  const answer = await probeUntilAnswered(port, child);
  assert.ok(answer !== null, 'the viewer never answered');
  const [head, body] = answer.split('\r\n\r\n');
  assert.match(head, /^HTTP\/1\.1 200 /);
  assert.ok(head.split('\r\n').includes('x-orvane-local-only: true'), head);
  assert.ok(answer.indexOf('x-orvane-local-only: true') < 2048);
  assert.match(body, /stand-in/);
  assert.match(body, new RegExp(`Port: ${port}\\b`));
  assert.match(body, /9\.8\.7/);
  assert.match(body, /ORVANE_PGLITE_ASSETS\): set/);

  child.kill('SIGTERM');
  const [code, signal] = await exited;
  assert.equal(signal, null);
  assert.equal(code, 0);
  assert.equal(await probe(port), null, 'still listening after SIGTERM');
});

test('viewer page says when the environment leaves version and assets out', async (t) => {
  const port = await freePort();
  const env = { ...process.env };
  delete env.ORVANE_DESKTOP_APP_VERSION;
  delete env.ORVANE_PGLITE_ASSETS;
  const child = startViewer(port, env);
  t.after(() => child.kill('SIGKILL'));

  const answer = await probeUntilAnswered(port, child);
  assert.ok(answer !== null, 'the viewer never answered');
  assert.match(answer, /version: not set/);
  assert.match(answer, /ORVANE_PGLITE_ASSETS\): not set/);
});

// Linux routes all of 127/8 to the loopback interface, so a listener on the
// wildcard address would answer at 127.0.0.2 as well.
test('viewer listens on 127.0.0.1 only', async (t) => {
  const port = await freePort();
  const child = startViewer(port);
  t.after(() => child.kill('SIGKILL'));
  assert.ok(await probeUntilAnswered(port, child) !== null, 'the viewer never answered');

  assert.equal(await connectOutcome(port, '127.0.0.2'), 'ECONNREFUSED');
});

test('--version prints one version line', () => {
  const result = run(['--version']);
  assert.equal(result.status, 0);
  assert.match(result.stdout, /^orvane \S+ \(stand-in\)\n$/);
});

test('--help prints the usage', () => {
  const result = run(['--help']);
  assert.equal(result.status, 0);
  assert.match(result.stdout, /^usage: orvane viewer --port PORT/);
});

test('a bad command line prints the usage on stderr and exits with status 2', () => {
  const cases = [
    [],
    ['serve'],
    ['viewer'],
    ['viewer', '--no-open'],
    ['viewer', '--port'],
    ['viewer', '--port', 'abc'],
    ['viewer', '--port', '0'],
    ['viewer', '--port', '65536'],
    ['viewer', '--port', '-1'],
    ['viewer', '--port', '8080', '--verbose'],
  ];
  for (const args of cases) {
    const result = run(args);
    assert.equal(result.status, 2, JSON.stringify(args));
    assert.match(result.stderr, /usage: orvane viewer/, JSON.stringify(args));
    assert.equal(result.stdout, '', JSON.stringify(args));
  }
});
