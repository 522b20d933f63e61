// Hostile clients against a running kep-web on loopback: each is refused or
// closed, and after each a witness player's game still answers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { spawn } from 'node:child_process';
import WebSocket from 'ws';
import { startServer, runServer, gamesOf, waitUntil, within, Player } from './server.mjs';
import os from 'node:os';

const kMenu = 'NEW GAME';
const here = path.dirname(new URL(import.meta.url).pathname);

// Sends `data` on a new connection and collects what comes back until the
// server closes it (or `ms` pass). status: the HTTP status, or null.
function raw(port, data, { ms = 3000 } = {}) {
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let got = Buffer.alloc(0);
    const done = (closed) => {
      clearTimeout(timer);
      socket.destroy();
      const text = got.toString('latin1');
      const m = /^HTTP\/1\.1 (\d+)/.exec(text);
      resolve({ status: m ? Number(m[1]) : null, text, closed });
    };
    const timer = setTimeout(() => done(false), ms);
    socket.on('connect', () => socket.write(data));
    socket.on('data', (chunk) => { got = Buffer.concat([got, chunk]); });
    socket.on('close', () => done(true));
    socket.on('error', () => {});
  });
}

function get(port, target, extra = '') {
  return raw(port, `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n` +
                   `Connection: close\r\n${extra}\r\n`);
}

// A client frame: masked unless told otherwise.
function frame(opcode, payload, { mask = true, fin = true, rsv = 0 } = {}) {
  payload = Buffer.from(payload);
  const head = [(fin ? 0x80 : 0) | (rsv << 4) | opcode];
  const m = mask ? 0x80 : 0;
  if (payload.length < 126) head.push(m | payload.length);
  else head.push(m | 126, payload.length >> 8, payload.length & 255);
  if (!mask) return Buffer.concat([Buffer.from(head), payload]);
  const key = crypto.randomBytes(4);
  const body = Buffer.from(payload.map((b, i) => b ^ key[i % 4]));
  return Buffer.concat([Buffer.from(head), key, body]);
}

// A WebSocket opened by hand, to send what no library would. Resolves once
// the server has switched protocols; `closed` resolves with the close
// code the server sent (or null) when the connection ends.
function rawSocket(server) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(server.port, '127.0.0.1');
    let got = Buffer.alloc(0), open = false;
    const closed = new Promise((done) => socket.on('close', () => {
      const at = got.indexOf(0x88);
      done(at >= 0 && got.length >= at + 4 ? got.readUInt16BE(at + 2) : null);
    }));
    socket.on('error', () => {});
    socket.on('connect', () => socket.write(
        `GET /play HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n` +
        'Upgrade: websocket\r\nConnection: Upgrade\r\n' +
        `Sec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\n` +
        `Sec-WebSocket-Version: 13\r\nOrigin: ${server.origin}\r\n\r\n`));
    socket.on('data', (chunk) => {
      got = Buffer.concat([got, chunk]);
      if (open) return;
      const end = got.indexOf('\r\n\r\n');
      if (end < 0) return;
      if (!got.toString('latin1', 0, end).startsWith('HTTP/1.1 101'))
        return reject(new Error(got.toString('latin1', 0, end)));
      open = true;
      got = got.subarray(end + 4);
      resolve({ socket, closed, received: () => got.length });
    });
  });
}

// Whether `pid` is inside a write(2) or writev(2) call that has not
// returned: its terminal's buffers are full.
const kWriteCalls = { x64: ['1', '20'], arm64: ['64', '66'] }[process.arch] ?? [];
function writing(pid) {
  const call = fs.readFileSync(`/proc/${pid}/syscall`, 'utf8').split(' ')[0];
  return kWriteCalls.includes(call);
}

function rss(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) * 1024;
}

test('hostile clients are refused and another game goes on', { timeout: 100000 }, async (t) => {
  const server = await startServer(['--max-players', '6']);
  const witness = new Player(server);
  await witness.opened;
  await witness.see('PRESS ENTER');
  witness.keys('\r');
  await witness.see(kMenu);
  const [witnessGame] = gamesOf(server.child.pid);

  // A request that never finishes its header: closed after the request time.
  const slow = raw(server.port, 'GET / HTTP/1.1\r\nHost: x\r\n', { ms: 15000 });

  await t.test('paths other than the page\'s own files', async () => {
    for (const target of ['/../../etc/passwd', '/%2e%2e/%2e%2e/etc/passwd',
                          '//etc/passwd', '/data/story.dat', '/index.html',
                          '/web/page/index.html', '/kep-web.js/../../x',
                          'http://127.0.0.1/etc/passwd', '/play']) {
      const r = await get(server.port, target);
      assert.equal(r.status, 404, target);
      assert.doesNotMatch(r.text, /root:/);
      await witness.alive(kMenu);
    }
  });

  await t.test('requests that are not a page\'s GET', async () => {
    const cases = [
      ['POST', `POST / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 0\r\n\r\n`, 405],
      ['a body', `GET / HTTP/1.1\r\nHost: localhost\r\nContent-Length: 5\r\n\r\nhello`, 400],
      ['not HTTP', 'HELLO THERE\r\n\r\n', null],
      ['a huge header', `GET / HTTP/1.1\r\nHost: x\r\nX: ${'a'.repeat(20000)}\r\n\r\n`, null],
      ['binary junk', crypto.randomBytes(4096), null],
    ];
    for (const [what, data, status] of cases) {
      const r = await raw(server.port, data);
      assert.equal(r.status, status, what);
      assert.ok(r.closed, what + ': closed');
      await witness.alive(kMenu);
    }
  });

  await t.test('the Host a request names: only this machine\'s names', async () => {
    const port = server.port;
    const second = `GET /kep-web.js HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\n\r\n`;
    const cases = [
      ['127.0.0.1', `Host: 127.0.0.1:${port}\r\n`, 200],
      ['localhost', `Host: LocalHost:${port}\r\n`, 200],
      ['[::1]', 'Host: [::1]\r\n', 200],
      ['a rebound name', `Host: rebind.attacker.test:${port}\r\n`, 421],
      ['a name with a port only', `Host: :${port}\r\n`, 421],
      ['an address given as userinfo', `Host: evil.test@127.0.0.1\r\n`, 421],
      ['no Host', '', 400],
      ['two Hosts', `Host: 127.0.0.1\r\nHost: localhost\r\n`, 400],
      ['two Hosts, the other first', `Host: evil.test\r\nHost: 127.0.0.1\r\n`, 400],
      // A body the server does not read would be taken for a request.
      ['Transfer-Encoding: xchunked', `Host: localhost\r\nTransfer-Encoding: xchunked\r\n`, 400],
      ['Transfer-Encoding: chunked, identity',
       `Host: localhost\r\nTransfer-Encoding: chunked, identity\r\n`, 400],
      ['Transfer-Encoding: chunked', `Host: localhost\r\nTransfer-Encoding: chunked\r\n`, 400],
      ['two Transfer-Encodings', `Host: localhost\r\nTransfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n`, 400],
    ];
    for (const [what, headers, status] of cases) {
      const body = status === 200 ? '' : '0\r\n\r\n' + second;
      const r = await raw(port, `GET / HTTP/1.1\r\n${headers}Connection: ${status === 200 ? 'close' : 'keep-alive'}\r\n\r\n${body}`);
      assert.equal(r.status, status, what);
      assert.ok(r.closed, what + ': closed');
      assert.equal(r.text.split('HTTP/1.1 ').length - 1, 1, what + ': one answer');
      await witness.alive(kMenu);
    }
    // A WebSocket needs its Host and its Origin both this machine's.
    for (const [host, origin] of [['rebind.attacker.test:' + port, 'http://rebind.attacker.test:' + port],
                                  ['127.0.0.1:' + port, 'http://rebind.attacker.test:' + port],
                                  ['rebind.attacker.test:' + port, server.origin]]) {
      const p = new Player(server, { host, origin });
      await assert.rejects(within(p.opened, 5000, host + ' refused'), /HTTP 4(21|03)/, host + ' ' + origin);
      assert.deepEqual(gamesOf(server.child.pid).length, 1);
    }
    const p = new Player(server, { host: 'localhost:' + port, origin: 'http://localhost:' + port });
    await within(p.opened, 5000, 'a game by the name localhost');
    await p.see('PRESS ENTER');
    p.close();
    await witness.alive(kMenu);
  });

  await t.test('a ping flood is cut off, and another game goes on', async () => {
    const { socket, closed } = await rawSocket(server);
    let sent = 0, open = true;
    socket.on('close', () => { open = false; });
    const ping = frame(9, 'x');
    // As fast as the socket takes them, until the server cuts it off.
    const flood = async () => {
      while (open && sent < 1000000) {
        sent++;
        if (!socket.write(ping)) await new Promise((r) => socket.once('drain', r).once('close', r));
      }
    };
    const echoes = [];
    const measuring = (async () => {
      while (open) {
        const from = performance.now();
        await witness.alive(kMenu);
        echoes.push(performance.now() - from);
      }
    })();
    await within(Promise.all([flood(), closed]), 10000, 'the flooder to be cut off');
    await measuring;
    assert.ok(sent < 1000000, 'cut off after ' + sent + ' pings');
    t.diagnostic(`cut off after ${sent} pings; the other player's redraws: ${echoes.map((e) => e.toFixed(1)).join(', ')} ms`);
    await witness.alive(kMenu);
  });

  await t.test('a WebSocket from another page or none', async () => {
    for (const [origin, status] of [['http://evil.example', 403],
                                    ['null', 403],
                                    [`http://127.0.0.1:${server.port + 1}`, 403]]) {
      const p = new Player(server, { origin });
      await assert.rejects(p.opened, new RegExp('HTTP ' + status), origin);
      await witness.alive(kMenu);
    }
    const r = await raw(server.port,
        `GET /play HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n` +
        'Upgrade: websocket\r\nConnection: Upgrade\r\n' +
        'Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
    assert.equal(r.status, 403, 'no Origin');
    await witness.alive(kMenu);
  });

  await t.test('messages the page never sends', async () => {
    const cases = [
      ['binary', (ws) => ws.send(Buffer.from('k1')), 1003],
      ['too big', (ws) => ws.send('k' + '1'.repeat(2000)), 1009],
      ['unknown kind', (ws) => ws.send('x'), 1008],
      ['bad size', (ws) => ws.send('r80x40'), 1008],
      ['a flood of keys', (ws) => { for (let i = 0; i < 1000; i++) ws.send('k\x00'); }, 1008],
      ['a binary flood', (ws) => { for (let i = 0; i < 1000; i++) ws.send(Buffer.alloc(1000)); }, 1003],
    ];
    for (const [what, send, code] of cases) {
      const p = new Player(server);
      await p.opened;
      send(p.ws);
      const closed = await within(p.ended, 5000, what + ': the server\'s close');
      assert.equal(closed.code, code, what);
      await witness.alive(kMenu);
    }
  });

  await t.test('malformed frames', async () => {
    const cases = [
      ['unmasked', frame(1, 'k1', { mask: false })],
      ['reserved bits', frame(1, 'k1', { rsv: 4 })],
      ['unknown opcode', frame(3, 'k1')],
      ['a fragmented ping', frame(9, 'x', { fin: false })],
      ['a close with one byte', frame(8, 'x')],
      ['text that is not UTF-8', frame(1, Buffer.from([0x6b, 0xff, 0xfe]))],
    ];
    for (const [what, bytes] of cases) {
      const { socket, closed } = await rawSocket(server);
      socket.write(bytes);
      const code = await closed;
      assert.ok(code === null || code >= 1002, what + ': ' + code);
      await witness.alive(kMenu);
    }
  });

  // Left running until the server cuts it off, after the other cases.
  let stalled;
  await t.test('a player who never reads holds back only their own game', async () => {
    const before = rss(server.child.pid);
    const reader = spawn('python3', [path.join(here, 'slow_reader.py'),
                                     String(server.port), server.origin, '200'],
                         { stdio: ['pipe', 'pipe', 'inherit'] });
    const exited = new Promise((resolve) => reader.on('exit', resolve));
    t.after(() => { reader.stdin.end(); return exited; });
    await new Promise((resolve) => reader.stdout.once('data', resolve));
    // Far more output than the sockets' buffers hold, none of it read: the
    // server has stopped reading that game's pty, and the game waits to
    // write.
    const game = gamesOf(server.child.pid).find((pid) => pid !== witnessGame);
    await waitUntil('the game to wait', () => writing(game));
    stalled = { game, since: Date.now() };
    await witness.alive(kMenu);
    const grown = rss(server.child.pid) - before;
    assert.ok(grown < 4 * 1024 * 1024, `server grew by ${grown} bytes`);
  });

  await t.test('1,000 connections at once', async () => {
    const sockets = [];
    await Promise.all(Array.from({ length: 1000 }, () => new Promise((resolve) => {
      const s = net.connect(server.port, '127.0.0.1', resolve);
      s.on('error', resolve);
      sockets.push(s);
    })));
    await witness.alive(kMenu);
    const page = await get(server.port, '/');
    assert.equal(page.status, 200);
    for (const s of sockets) s.destroy();
    await witness.alive(kMenu);
  });

  await t.test('a header that never ends is cut off', async () => {
    const r = await slow;
    assert.ok(r.closed, 'closed by the server');
    assert.equal(r.status, null);
    await witness.alive(kMenu);
  });

  await t.test('a player who never reads is cut off after the stall time', async () => {
    await waitUntil('the stalled game to end',
                    () => !gamesOf(server.child.pid).includes(stalled.game), 45000);
    const waited = Date.now() - stalled.since;
    assert.ok(waited < 40000, `${waited} ms`);
    await witness.alive(kMenu);
  });

  witness.close();
  await waitUntil('every game to end', () => gamesOf(server.child.pid).length === 0);
  assert.equal(await server.stop(), 0);
});

// The games run as the user kep-web is (nobody, when started as root): a
// story file that user cannot read stops the start, naming the file.
test('a story the games cannot read: kep-web does not start', async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-web-unreadable-'));
  try {
    fs.chmodSync(folder, 0o755);
    fs.cpSync(path.join(process.env.KEP_STORY, 'data'), path.join(folder, 'data'), { recursive: true });
    fs.chmodSync(path.join(folder, 'data'), 0o755);
    for (const f of fs.readdirSync(path.join(folder, 'data')))
      fs.chmodSync(path.join(folder, 'data', f), 0o644);
    const hidden = path.join(folder, 'data', 'story-text.dat');
    fs.chmodSync(hidden, process.getuid() === 0 ? 0o600 : 0o000);
    const { code, stderr } = await runServer(['--port', '0', folder]);
    assert.equal(code, 1);
    const user = process.getuid() === 0 ? 'nobody' : os.userInfo().username;
    assert.equal(stderr, `kep-web: ${fs.realpathSync(hidden)}: Permission denied (the games run as ${user})\n`);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
});

// A command line kep-web cannot take, an address to bind that is none
// included, ends with the usage and status 2; a start that fails for any
// other reason, with one line and status 1.
test('refusals to start: the usage and 2 for a command line, 1 otherwise', async () => {
  const cases = [
    { args: ['--port', 'x'], code: 2,
      first: "kep-web: --port takes a whole number from 0 to 65535, not 'x'" },
    { args: ['--bind', 'nonsense'], code: 2,
      first: "kep-web: --bind takes a numeric address, not 'nonsense'" },
    { args: ['--port', '0', '/nonexistent'], code: 1,
      first: 'kep-web: no story folder /nonexistent' },
  ];
  for (const c of cases) {
    const { code, stderr } = await runServer(c.args);
    const lines = stderr.trimEnd().split('\n');
    assert.equal(code, c.code, c.args.join(' '));
    assert.equal(lines[0], c.first);
    assert.equal(lines.length, c.code === 2 ? 3 : 1, stderr);
    if (c.code === 2) assert.match(lines[1], /^Usage: kep-web /);
  }
});
