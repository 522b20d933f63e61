// Past one machine: two kep-web behind Debian's haproxy, all on loopback.
// The balancer spreads new players over both and marks each browser with
// the instance it reached (a cookie of its own, never the game's token), so
// a page that comes back reaches its own game; an instance that stops tells
// its players so, and their next game starts on the other.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, gamesOf, waitUntil, within } from './server.mjs';

const kChromium = process.env.KEP_CHROMIUM || '/usr/bin/chromium';
const kHaproxy = ['/usr/sbin/haproxy', '/usr/bin/haproxy'].find((p) => fs.existsSync(p));

// A port no one listens on now (the kernel's choice), for haproxy's front.
function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

async function startProxy(backends) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-haproxy-'));
  const port = await freePort();
  const config = path.join(folder, 'haproxy.cfg');
  fs.writeFileSync(config, `
global
  maxconn 256
defaults
  mode http
  timeout connect 2s
  timeout client 60s
  timeout server 60s
  timeout tunnel 1h
  option redispatch
  retries 2
frontend players
  bind 127.0.0.1:${port}
  default_backend games
backend games
  balance roundrobin
  cookie KEPWEB insert indirect nocache httponly attr "SameSite=Strict"
${backends.map((b, i) => `  server web${i} 127.0.0.1:${b.port} cookie web${i} check inter 300ms fall 1 rise 1`).join('\n')}
`);
  execFileSync(kHaproxy, ['-c', '-q', '-f', config]);
  const child = spawn(kHaproxy, ['-db', '-f', config], { stdio: ['ignore', 'ignore', 'inherit'] });
  await waitUntil('haproxy to listen', () => new Promise((resolve) => {
    const s = net.connect(port, '127.0.0.1', () => { s.destroy(); resolve(true); });
    s.on('error', () => resolve(false));
  }));
  return {
    url: `http://127.0.0.1:${port}/`,
    async stop() {
      const ended = new Promise((r) => child.on('exit', r));
      child.kill('SIGTERM');
      await within(ended, 5000, 'haproxy to stop');
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

function screen(page) {
  return page.evaluate(() => {
    const t = window.kep.term, b = t.buffer.active, lines = [];
    for (let i = 0; i < t.rows; i++) lines.push(b.getLine(b.viewportY + i).translateToString(true));
    return lines.join('\n');
  });
}
async function see(page, text) {
  let last = '';
  await waitUntil(JSON.stringify(text), async () => (last = await screen(page)).includes(text))
      .catch((e) => { throw new Error(e.message + '; the screen:\n' + last); });
}

test('two kep-web behind haproxy', { skip: kHaproxy ? false : 'haproxy is not installed (apt-get install haproxy)' }, async (t) => {
  const servers = [await startServer(), await startServer()];
  const proxy = await startProxy(servers);
  const browser = await chromium.launch({ executablePath: kChromium, headless: true,
                                          args: ['--no-sandbox', '--disable-gpu'] });
  t.after(async () => {
    await browser.close();
    await proxy.stop();
    for (const s of servers) await s.stop();
  });
  const games = () => servers.map((s) => gamesOf(s.child.pid).length);

  // Four players, each in a browser of their own (no shared cookie).
  const players = [];
  for (let i = 0; i < 4; i++) {
    const context = await browser.newContext({ viewport: { width: 1000, height: 820 } });
    const page = await context.newPage();
    await page.goto(proxy.url);
    await see(page, 'PRESS ENTER');
    await page.keyboard.press('Enter');
    await see(page, '1) NEW GAME');
    players.push(page);
  }
  await waitUntil('two players on each instance', () => games().join() === '2,2');

  // A reload comes back, through the proxy, to its own game.
  const first = players[0];
  await first.keyboard.type('1');
  await first.keyboard.press('Enter');
  await see(first, 'SELECT AN EPISODE');
  const before = games();
  const pids = servers.map((s) => gamesOf(s.child.pid).sort().join());
  await first.reload();
  await see(first, 'SELECT AN EPISODE');
  assert.deepEqual(games(), before);
  assert.deepEqual(servers.map((s) => gamesOf(s.child.pid).sort().join()), pids);

  // One instance stops: its players are told, in plain words, and their
  // next game starts on the other.
  const stopped = servers[0];
  const where = await Promise.all(players.map(async (p) =>
    (await p.context().cookies()).find((c) => c.name === 'KEPWEB').value));
  assert.equal(await stopped.stop(), 0);
  for (const [i, p] of players.entries()) {
    if (where[i] !== 'web0') continue;
    await waitUntil('the words on a stopped instance\'s page', async () =>
      /^The server is restarting\. Trying again in \d+ seconds?\.$/.test(await p.textContent('#status-text')));
    await p.click('#again');
    await see(p, 'PRESS ENTER');
  }
  await waitUntil('every player on the instance left', () => gamesOf(servers[1].child.pid).length === 4);
});
