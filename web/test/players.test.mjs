// A player's game from start to end over the WebSocket: what the game runs
// with, how it ends (quit, Ctrl-C, idle, a closed tab), and the limit of
// players at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import zlib from 'node:zlib';
import os from 'node:os';
import path from 'node:path';
import { startServer, gamesOf, waitUntil, within, Player } from './server.mjs';

async function atMenu(server) {
  const p = new Player(server);
  await p.opened;
  await p.see('PRESS ENTER');
  p.keys('\r');
  await p.see('NEW GAME');
  return p;
}

// A folder that holds story files of its own and a data/ folder with other
// ones: kep DIR plays DIR's own, and so does kep-web DIR.
test('a folder with its own story and a data folder plays its own', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-web-both-'));
  const shipped = path.join(process.env.KEP_STORY, 'data');
  fs.mkdirSync(path.join(dir, 'data'));
  for (const f of fs.readdirSync(shipped).filter((f) => f.endsWith('.dat'))) {
    fs.copyFileSync(path.join(shipped, f), path.join(dir, f));
    fs.copyFileSync(path.join(shipped, f), path.join(dir, 'data', f));
  }
  // Every page of data/'s story says where it is from.
  const texts = path.join(dir, 'data', 'story-text.dat');
  fs.writeFileSync(texts, fs.readFileSync(texts, 'latin1').split('\n')
    .map((r) => (r.length > 4 ? r.slice(0, 4) + 'FROM DATA'.padEnd(r.length - 4) : r))
    .join('\n'), 'latin1');
  // Started as root, the games run as nobody, who must read the folder.
  for (const p of [dir, path.join(dir, 'data')]) {
    fs.chmodSync(p, 0o755);
    for (const f of fs.readdirSync(p)) fs.chmodSync(path.join(p, f), 0o755);
  }
  const server = await startServer([], { folder: dir });
  try {
    const p = await atMenu(server);
    const [pid] = gamesOf(server.child.pid);
    assert.deepEqual(fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0').filter(Boolean),
                     ['kep', fs.realpathSync(dir)]);
    p.keys('1\r');
    await p.see('(LOCKED)');
    p.keys('1\r');
    await p.see('Selection:');
    assert.ok(p.output.includes('STORY ID'));
    assert.ok(!p.output.includes('FROM DATA'));
    p.keys('\x03');
    assert.deepEqual(await within(p.ended, 5000, 'the close after Ctrl-C'), { code: 4130, reason: 'status 130' });
  } finally {
    assert.equal(await server.stop(), 0);
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a game runs alone, as the page asked, and ends as it should', async (t) => {
  const server = await startServer(['--max-players', '2', '--idle', '0.05']);
  try {
    await t.test('the game: its folder, its environment, no trace on the page', async () => {
      const p = await atMenu(server);
      const [pid] = gamesOf(server.child.pid);
      // `kep DATA` in DATA: the data folder the game's own rule chose.
      const data = fs.realpathSync(path.join(server.story, 'data'));
      assert.equal(fs.realpathSync(`/proc/${pid}/cwd`), data);
      assert.deepEqual(fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').split('\0').filter(Boolean),
                       ['kep', data]);
      const env = fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').filter(Boolean);
      assert.deepEqual(env.sort(), ['PATH=/usr/bin:/bin', 'TERM=xterm-256color']);
      assert.equal(fs.readlinkSync(`/proc/${pid}/fd/1`), '/dev/null');
      assert.match(fs.readlinkSync(`/proc/${pid}/fd/0`), /^\/dev\/pts\//);
      assert.equal(path.basename(fs.readlinkSync(`/proc/${pid}/exe`)), 'kep');
      // Started as root, the server and its games run as nobody.
      if (process.getuid() === 0) {
        for (const p of [server.child.pid, pid]) {
          const uids = /Uid:\s+(\d+)\s+(\d+)\s+(\d+)/.exec(fs.readFileSync(`/proc/${p}/status`, 'utf8'));
          assert.deepEqual(uids.slice(1), ['65534', '65534', '65534']);
        }
      }
      // The player's quit: the socket closes with the game's status.
      p.keys('3\r');
      assert.deepEqual(await within(p.ended, 5000, 'the close after quitting'), { code: 4000, reason: 'status 0' });
      await waitUntil('the game reaped', () => gamesOf(server.child.pid).length === 0);
    });

    await t.test('Ctrl-Z is a key, Ctrl-C ends the game', async () => {
      const p = await atMenu(server);
      p.keys('\x1a');
      await p.alive('NEW GAME');
      assert.equal(gamesOf(server.child.pid).length, 1);
      p.keys('\x03');
      assert.deepEqual(await within(p.ended, 5000, 'the close after Ctrl-C'), { code: 4130, reason: 'status 130' });
    });

    await t.test('a page that ends its game ends it within a second', async () => {
      const p = await atMenu(server);
      assert.equal(gamesOf(server.child.pid).length, 1);
      await p.close();
      await waitUntil('the game reaped', () => gamesOf(server.child.pid).length === 0, 1000);
    });

    await t.test('the server is full, then not', async () => {
      const a = await atMenu(server);
      const b = await atMenu(server);
      const c = new Player(server);
      await c.opened;
      assert.deepEqual(await within(c.ended, 5000, 'the close of a full server'), { code: 1013, reason: 'server is full' });
      const page = await fetch(server.url);
      assert.equal(page.status, 503);
      assert.match(await page.text(), /Every game on this server is taken/);
      await a.alive('NEW GAME');
      b.close();
      await waitUntil('a slot', () => gamesOf(server.child.pid).length === 1);
      const d = await atMenu(server);
      assert.equal((await fetch(server.url)).status, 503);
      a.close();
      d.close();
    });

    await t.test('an idle game ends', async () => {
      await waitUntil('the games gone', () => gamesOf(server.child.pid).length === 0);
      const p = await atMenu(server);
      const started = Date.now();
      assert.deepEqual(await within(p.ended, 10000, 'the idle close'), { code: 4300, reason: 'idle' });
      const waited = Date.now() - started;
      assert.ok(waited > 2000 && waited < 6000, `${waited} ms`);
      await waitUntil('the game reaped', () => gamesOf(server.child.pid).length === 0);
    });
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

test('stopping the server ends every game, and says so', async () => {
  const server = await startServer();
  const p = await atMenu(server);
  const dropped = await atMenu(server);
  dropped.ws.terminate();  // kept for its return, and ended all the same
  const games = gamesOf(server.child.pid);
  assert.equal(games.length, 2);
  assert.equal(await server.stop(), 0);
  assert.deepEqual(await within(p.ended, 5000, 'the close'), { code: 1012, reason: 'server restarting' });
  for (const pid of games) assert.throws(() => process.kill(pid, 0));
});

// A game that ignores its hang-up, and pages that are open when the server
// is told to stop: one sends its size only then, one never does. No game
// starts, each page is told the server is restarting, and the server ends
// once the stubborn game is killed.
test('a stopping server starts no game, and kills one that ignores its hang-up', async () => {
  const stubborn = "#!/bin/sh\ntrap '' HUP\nprintf 'STUBBORN\\r\\n' >&2\nexec sleep 600\n";
  const server = await startServer([], { game: stubborn });
  const p = new Player(server);
  await p.opened;
  await p.see('STUBBORN');
  const games = gamesOf(server.child.pid);
  assert.equal(games.length, 1);
  const late = new Player(server, { sized: false });
  const waiting = new Player(server, { sized: false });
  await Promise.all([late.opened, waiting.opened]);
  const ended = server.stop();
  await waitUntil('the server to stop listening', () => new Promise((resolve) => {
    const s = net.connect(server.port, '127.0.0.1');
    s.on('connect', () => { s.destroy(); resolve(false); });
    s.on('error', () => resolve(true));
  }));
  late.ws.send('r80 24');
  assert.equal(await within(ended, 10000, 'the server to end'), 0);
  for (const [who, player] of [['the size after the stop', late], ['no size', waiting], ['the game', p]])
    assert.deepEqual(await within(player.ended, 5000, 'the close of ' + who), { code: 1012, reason: 'server restarting' }, who);
  for (const pid of games) assert.throws(() => process.kill(pid, 0));
});

// A reload, a phone that put the tab away, a network blip: the connection
// drops with no close from the page. The game waits for the page's return
// with its token, from the same Origin, for the grace period.
test('a dropped player comes back to the same game', async (t) => {
  const server = await startServer(['--grace', '2']);
  try {
    const p = await atMenu(server);
    p.keys('1\r');
    await p.see('SELECT AN EPISODE');
    assert.match(p.token, /^[0-9a-f]{32}$/);
    const [pid] = gamesOf(server.child.pid);

    // While the game still has its connection (a drop the server has not
    // seen yet, or a duplicated tab), its token starts nothing: try again.
    const early = new Player(server, { token: p.token });
    assert.deepEqual(await within(early.ended, 5000, 'the close of a second page'),
                     { code: 4409, reason: 'game in use' });
    assert.deepEqual(gamesOf(server.child.pid), [pid]);
    await p.alive('SELECT AN EPISODE');

    p.ws.terminate();
    await within(p.ended, 5000, 'the drop');

    await t.test('another page\'s token or Origin starts a game of its own', async () => {
      for (const [what, options] of [['a made-up token', { token: '0'.repeat(32) }],
                                     ['another Origin', { token: p.token, origin: 'http://localhost:' + server.port, host: 'localhost:' + server.port }]]) {
        const other = new Player(server, options);
        await other.opened;
        await other.see('PRESS ENTER');
        assert.notEqual(other.token, p.token, what);
        assert.equal(gamesOf(server.child.pid).length, 2, what);
        await other.close();
        await waitUntil('its game to end', () => gamesOf(server.child.pid).length === 1);
      }
    });

    const back = new Player(server, { token: p.token });
    await back.opened;
    await back.see('SELECT AN EPISODE');  // drawn anew, where it was
    assert.equal(back.token, p.token);
    assert.deepEqual(gamesOf(server.child.pid), [pid]);
    back.keys('1\r');
    await back.see('CURRENT EPISODE: 1');

    // Past the grace period the game ends, as one whose tab closed.
    back.ws.terminate();
    await waitUntil('the kept game to end after the grace period',
                    () => gamesOf(server.child.pid).length === 0, 6000);
    const late = new Player(server, { token: p.token });
    await late.opened;
    await late.see('PRESS ENTER');
    assert.notEqual(late.token, p.token);
    await late.close();
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

// The page's files: compressed as the browser accepts, and a second visit
// revalidated in a few headers.
test('the page\'s files: compressed, and revalidated', async () => {
  const server = await startServer();
  try {
    const get = (target, headers) => new Promise((resolve, reject) => {
      http.get(server.url.replace(/\/$/, target), { headers }, (res) => {
        const chunks = [];
        res.on('data', (c) => chunks.push(c));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
      }).on('error', reject);
    });
    const plain = await get('/kep-web.js', {});
    assert.equal(plain.status, 200);
    assert.equal(plain.headers['content-encoding'], undefined);
    assert.match(plain.headers.etag, /^W\/"[0-9a-f]{16}"$/);
    assert.equal(plain.headers.vary, 'Accept-Encoding');
    const cases = [
      ['gzip, deflate', 'gzip', (b) => zlib.gunzipSync(b)],
      ['gzip, deflate, br', zlib.brotliDecompressSync ? 'br' : 'gzip',
       (b) => zlib.brotliDecompressSync(b)],
      ['br;q=0, gzip;q=0.5', 'gzip', (b) => zlib.gunzipSync(b)],
      ['identity', undefined, (b) => b],
      ['gzip;q=0', undefined, (b) => b],
    ];
    for (const [accept, coding, decode] of cases) {
      const r = await get('/kep-web.js', { 'Accept-Encoding': accept });
      // brotli only when the build had the tool: then gzip is next best.
      if (coding === 'br' && r.headers['content-encoding'] === 'gzip') continue;
      assert.equal(r.headers['content-encoding'], coding, accept);
      assert.ok(decode(r.body).equals(plain.body), accept);
      assert.equal(r.headers.etag, plain.headers.etag, accept);
    }
    for (const headers of [{ 'If-None-Match': plain.headers.etag },
                           { 'If-None-Match': `"x", ${plain.headers.etag}` },
                           { 'If-Modified-Since': plain.headers['last-modified'] }]) {
      const r = await get('/kep-web.js', { ...headers, 'Accept-Encoding': 'gzip' });
      assert.equal(r.status, 304, JSON.stringify(headers));
      assert.equal(r.body.length, 0);
      assert.equal(r.headers.etag, plain.headers.etag);
    }
    const changed = await get('/kep-web.js', { 'If-None-Match': 'W/"0000000000000000"' });
    assert.equal(changed.status, 200);
  } finally {
    assert.equal(await server.stop(), 0);
  }
});
