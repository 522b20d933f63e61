// kep-web's benchmark: N scripted players at a reader's pace (a digit every
// second, Enter every 15 seconds) for 10, 100 and 200 players. Prints, per
// level: p50/p99 from a digit to its echo and from Enter to the new
// screen's first bytes, the server's CPU, the games' CPU, and memory. Then
// the same for 10 players beside 1 and 3 clients that flood pings (each
// reconnecting as soon as it is cut off, or 1 that does not), and the bytes on the wire of a
// first and a repeat visit to the page.
//
//   node web/test/web_bench.mjs build-bench/kep-web STORY [SECONDS]
// KEP_BENCH_LEVELS="10 100 200 1000" sets the levels.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import WebSocket from 'ws';

const [binary, story, secondsArg] = process.argv.slice(2);
const seconds = Number(secondsArg || 45);

// CPU seconds of a process; with `waited`, also of the children it has
// reaped (a game's trace commands).
function cpuSeconds(pid, waited = false) {
  const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ').map(Number);
  return (f[11] + f[12] + (waited ? f[13] + f[14] : 0)) / 100;  // ticks of 1/100 s
}
function memory(pid, field) {
  const text = fs.readFileSync(`/proc/${pid}/${field === 'Pss' ? 'smaps_rollup' : 'status'}`, 'utf8');
  return Number(new RegExp(field + ':\\s+(\\d+)').exec(text)[1]) * 1024;
}
function children(pid) {
  return fs.readdirSync('/proc').filter((e) => /^\d+$/.test(e)).filter((e) => {
    try {
      const s = fs.readFileSync(`/proc/${e}/stat`, 'utf8');
      return Number(s.slice(s.lastIndexOf(')') + 2).split(' ')[1]) === pid;
    } catch { return false; }
  }).map(Number);
}
function percentile(values, p) {
  if (!values.length) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p / 100 * sorted.length))];
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startServer() {
  const child = spawn(binary, ['--port', '0', '--max-players', '1000', story],
                      { stdio: ['ignore', 'ignore', 'pipe'] });
  let seen = '';
  const port = await new Promise((resolve) => child.stderr.on('data', (c) => {
    seen += c;
    const m = /:(\d+)\/\n/.exec(seen);
    if (m) resolve(Number(m[1]));
  }));
  return { child, port };
}

// One player: waits for the title, presses Enter, then types a digit every
// second and Enter every 15 seconds.
function player(port, digits, enters, stopAt) {
  return new Promise((resolve) => {
    const ws = new WebSocket(`ws://127.0.0.1:${port}/play`, { origin: `http://127.0.0.1:${port}` });
    let waiting = null, started = false, timer = null, count = 0, title = '';
    ws.on('open', () => ws.send('r80 40'));
    ws.on('message', (data) => {
      if (!started) {
        title += data.toString('latin1');
        if (!title.includes('PRESS ENTER')) return;
        started = true;
        setTimeout(() => ws.send('k\r'), 300);
        timer = setInterval(tick, 1000 + Math.random() * 10);
        return;
      }
      if (waiting) {
        waiting.list.push(performance.now() - waiting.at);
        waiting = null;
      }
    });
    function tick() {
      if (performance.now() > stopAt) { clearInterval(timer); ws.close(); return; }
      count++;
      const enter = count % 15 === 0;
      waiting = { at: performance.now(), list: enter ? enters : digits };
      // Digits alternate so each shows (a digit replaces the one shown);
      // the one before Enter is 1, the first choice.
      ws.send(enter ? 'k\r' : count % 2 === 0 ? 'k1' : 'k2');
    }
    ws.on('close', resolve);
    ws.on('error', resolve);
  });
}

// A client that floods pings as fast as its socket takes them, and comes
// back each time the server cuts it off, until `stopAt`.
function flooder(port, stopAt, again) {
  const ping = Buffer.from([0x89, 0x81, 1, 2, 3, 4, 'x'.charCodeAt(0) ^ 1]);
  let cutOffs = 0;
  const once = () => new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let open = false;
    socket.on('error', () => {});
    socket.on('close', () => { open = false; resolve(); });
    socket.on('connect', () => socket.write(
        `GET /play HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
        'Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n' +
        `Sec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\n` +
        `Origin: http://127.0.0.1:${port}\r\n\r\n`));
    socket.once('data', async () => {
      open = true;
      while (open && performance.now() < stopAt) {
        if (!socket.write(ping)) await new Promise((r) => socket.once('drain', r).once('close', r));
      }
      socket.destroy();
    });
  });
  return (async () => {
    do { await once(); cutOffs++; } while (again && performance.now() < stopAt);
    return cutOffs;
  })();
}

async function level(n, flooders = 0, again = true) {
  const server = await startServer();
  await sleep(300);
  const baseRss = memory(server.child.pid, 'VmRSS');
  const digits = [], enters = [];
  const warm = 5000;
  const stopAt = performance.now() + warm + seconds * 1000;
  const players = [];
  for (let i = 0; i < n; i++) {
    players.push(player(server.port, digits, enters, stopAt));
    await sleep(warm / n);  // players arrive over the first seconds
  }
  await sleep(2000);
  const floods = [];
  for (let i = 0; i < flooders; i++) floods.push(flooder(server.port, stopAt - 1500, again));
  const cpu0 = cpuSeconds(server.child.pid);
  const games0 = children(server.child.pid);
  const gameCpu0 = games0.reduce((s, p) => s + cpuSeconds(p, true), 0);
  const t0 = performance.now();
  digits.length = 0; enters.length = 0;
  await sleep(Math.max(0, stopAt - performance.now() - 1500));
  const elapsed = (performance.now() - t0) / 1000;
  const cpu = (cpuSeconds(server.child.pid) - cpu0) / elapsed;
  const games = children(server.child.pid);
  const gameCpu = (games.reduce((s, p) => { try { return s + cpuSeconds(p, true); } catch { return s; } }, 0) - gameCpu0) / elapsed;
  const rss = memory(server.child.pid, 'VmRSS');
  const gamePss = games.reduce((s, p) => { try { return s + memory(p, 'Pss'); } catch { return s; } }, 0) / Math.max(1, games.length);
  await Promise.all(players);
  const cutOffs = (await Promise.all(floods)).reduce((a, b) => a + b, 0);
  server.child.kill('SIGTERM');
  await new Promise((r) => server.child.on('exit', r));
  const ms = (v) => v.toFixed(1);
  return {
    n, flooders, cutOffs, games: games.length, digits: digits.length, enters: enters.length,
    digitP50: ms(percentile(digits, 50)), digitP99: ms(percentile(digits, 99)),
    enterP50: ms(percentile(enters, 50)), enterP99: ms(percentile(enters, 99)),
    serverCpu: (cpu * 100).toFixed(1) + '%', gamesCpu: (gameCpu * 100).toFixed(1) + '%',
    serverRssMiB: (rss / 1048576).toFixed(1),
    serverPerPlayerKiB: ((rss - baseRss) / n / 1024).toFixed(0),
    gamePssKiB: (gamePss / 1024).toFixed(0),
  };
}

// Bytes on the wire, as a browser that takes brotli and gzip asks: the
// page and its five files, then the same again with the validators it got.
async function visitBytes() {
  const server = await startServer();
  const targets = ['/', '/xterm.css', '/kep-web.css', '/xterm.js', '/addon-fit.js', '/kep-web.js', '/favicon.svg'];
  const request = (target, extra) =>
    `GET ${target} HTTP/1.1\r\nHost: 127.0.0.1:${server.port}\r\n` +
    'User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36\r\n' +
    'Accept: */*\r\nAccept-Encoding: gzip, deflate, br\r\nAccept-Language: en\r\n' +
    `${extra}Connection: close\r\n\r\n`;
  const fetchRaw = (text) => new Promise((resolve) => {
    const socket = net.connect(server.port, '127.0.0.1', () => socket.write(text));
    let got = Buffer.alloc(0);
    socket.on('data', (c) => { got = Buffer.concat([got, c]); });
    socket.on('close', () => resolve(got));
  });
  let first = 0, repeat = 0, sentFirst = 0, sentRepeat = 0;
  for (const target of targets) {
    const req = request(target, '');
    const answer = await fetchRaw(req);
    first += answer.length;
    sentFirst += req.length;
    const head = answer.toString('latin1', 0, answer.indexOf('\r\n\r\n'));
    const etag = /\r\nETag: (.*)/i.exec(head)[1];
    const again = request(target, `If-None-Match: ${etag}\r\n`);
    repeat += (await fetchRaw(again)).length;
    sentRepeat += again.length;
  }
  server.child.kill('SIGTERM');
  await new Promise((r) => server.child.on('exit', r));
  return { first, repeat, sentFirst, sentRepeat };
}

console.log(`kep-web benchmark: ${seconds} s measured per level, ${binary}`);
console.log('players  flooders  cut off  games  digits  digit p50/p99 ms  enters  Enter p50/p99 ms  server CPU  games CPU  server RSS MiB  server KiB/player  game PSS KiB');
const levels = (process.env.KEP_BENCH_LEVELS || '10 100 200').split(/\s+/).filter(Boolean).map(Number);
const runs = [...levels.map((n) => [n, 0]), [10, 1, false], [10, 1], [10, 3]];
for (const [n, flooders, again] of runs) {
  const r = await level(n, flooders, again);
  console.log([r.n, r.flooders + (flooders && again === false ? ' (once)' : ''), r.cutOffs, r.games, r.digits, `${r.digitP50}/${r.digitP99}`, r.enters, `${r.enterP50}/${r.enterP99}`,
               r.serverCpu, r.gamesCpu, r.serverRssMiB, r.serverPerPlayerKiB, r.gamePssKiB].join('  '));
}
const bytes = await visitBytes();
console.log(`bytes on the wire: first visit ${(bytes.first / 1024).toFixed(1)} KiB received ` +
            `(${(bytes.sentFirst / 1024).toFixed(1)} KiB sent); repeat visit ${(bytes.repeat / 1024).toFixed(1)} KiB received ` +
            `(${(bytes.sentRepeat / 1024).toFixed(1)} KiB sent), 7 requests each`);
