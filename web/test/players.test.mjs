// A player's game from start to end over the WebSocket: what the game runs
// with, how it ends (quit, Ctrl-C, idle, a closed tab), and the limit of
// players at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startServer, gamesOf, waitUntil, Player } from './server.mjs';

async function atMenu(server) {
  const p = new Player(server);
  await p.opened;
  await p.see('PRESS ENTER');
  p.keys('\r');
  await p.see('NEW GAME');
  return p;
}

test('a game runs alone, as the page asked, and ends as it should', async (t) => {
  const server = await startServer(['--max-players', '2', '--idle', '0.05']);
  try {
    await t.test('the game: its folder, its environment, no trace on the page', async () => {
      const p = await atMenu(server);
      const [pid] = gamesOf(server.child.pid);
      assert.equal(fs.realpathSync(`/proc/${pid}/cwd`), fs.realpathSync(server.story));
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
      assert.deepEqual(await p.ended, { code: 4000, reason: 'status 0' });
      await waitUntil('the game reaped', () => gamesOf(server.child.pid).length === 0);
    });

    await t.test('Ctrl-Z is a key, Ctrl-C ends the game', async () => {
      const p = await atMenu(server);
      p.keys('\x1a');
      await p.alive('NEW GAME');
      assert.equal(gamesOf(server.child.pid).length, 1);
      p.keys('\x03');
      assert.deepEqual(await p.ended, { code: 4130, reason: 'status 130' });
    });

    await t.test('a closed tab ends its game within a second', async () => {
      const p = await atMenu(server);
      assert.equal(gamesOf(server.child.pid).length, 1);
      p.ws.terminate();  // no close frame: the tab is simply gone
      await waitUntil('the game reaped', () => gamesOf(server.child.pid).length === 0, 1000);
    });

    await t.test('the server is full, then not', async () => {
      const a = await atMenu(server);
      const b = await atMenu(server);
      const c = new Player(server);
      await c.opened;
      assert.deepEqual(await c.ended, { code: 1013, reason: 'server is full' });
      const page = await fetch(server.url);
      assert.equal(page.status, 503);
      assert.match(await page.text(), /The server is full/);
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
      assert.deepEqual(await p.ended, { code: 4300, reason: 'idle' });
      const waited = Date.now() - started;
      assert.ok(waited > 2000 && waited < 6000, `${waited} ms`);
      await waitUntil('the game reaped', () => gamesOf(server.child.pid).length === 0);
    });
  } finally {
    assert.equal(await server.stop(), 0);
  }
});

test('stopping the server ends every game', async () => {
  const server = await startServer();
  const p = await atMenu(server);
  const games = gamesOf(server.child.pid);
  assert.equal(games.length, 1);
  assert.equal(await server.stop(), 0);
  await p.ended;
  assert.throws(() => process.kill(games[0], 0));
});
