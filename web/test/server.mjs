// Starts a kep-web on loopback for a test: a free port, the story of the
// source tree, the options given. KEP_WEB names the program, KEP_STORY the
// story folder.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import WebSocket from 'ws';

// Started as root, kep-web serves as nobody, who may not reach the build
// tree (a clone under /root, say): then the test serves a copy laid out
// as the build tree is, in a folder everyone may read. A test that gives
// `game` (a script's text) gets such a copy too, with that script as kep.
function servable(game) {
  const binary = process.env.KEP_WEB, story = process.env.KEP_STORY;
  if (process.getuid() !== 0 && !game) return { binary, story, copy: null };
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-web-test-'));
  const from = path.dirname(binary);
  fs.copyFileSync(binary, path.join(copy, 'kep-web'));
  if (game) fs.writeFileSync(path.join(copy, 'kep'), game, { mode: 0o755 });
  else fs.copyFileSync(path.join(from, 'kep'), path.join(copy, 'kep'));
  fs.cpSync(path.join(from, 'web', 'page'), path.join(copy, 'web', 'page'), { recursive: true });
  fs.cpSync(path.join(story, 'data'), path.join(copy, 'story', 'data'), { recursive: true });
  const open = (p) => {
    const st = fs.statSync(p);
    fs.chmodSync(p, st.isDirectory() || (st.mode & 0o100) ? 0o755 : 0o644);
    if (st.isDirectory()) for (const e of fs.readdirSync(p)) open(path.join(p, e));
  };
  open(copy);
  return { binary: path.join(copy, 'kep-web'), story: path.join(copy, 'story'), copy };
}

// `game`, when given, is a stand-in for the game; `folder`, when given, is
// served instead of the source tree's story and must be readable by every
// user.
export async function startServer(options = [], { game, folder } = {}) {
  const servable_ = servable(game);
  const { binary, copy } = servable_;
  const story = folder ?? servable_.story;
  const child = spawn(binary,
      ['--bind', '127.0.0.1', '--port', '0', ...options, story],
      { stdio: ['ignore', 'inherit', 'pipe'] });
  child.on('exit', () => { if (copy) fs.rmSync(copy, { recursive: true, force: true }); });
  let seen = '';
  const port = await new Promise((resolve, reject) => {
    child.stderr.on('data', (chunk) => {
      seen += chunk;
      const m = /on http:\/\/127\.0\.0\.1:(\d+)\//.exec(seen);
      if (m) resolve(Number(m[1]));
    });
    child.stderr.pipe(process.stderr);
    child.on('exit', (code, signal) => {
      if (process.env.KEP_WEB_DEBUG) console.error('kep-web ended', code, signal);
      reject(new Error('kep-web ended: ' + code + ' ' + seen));
    });
  });
  const server = {
    child, port, story,
    url: `http://127.0.0.1:${port}/`,
    ws: `ws://127.0.0.1:${port}/play`,
    origin: `http://127.0.0.1:${port}`,
    async stop() {
      if (child.exitCode !== null) return child.exitCode;
      const ended = new Promise((resolve) => child.on('exit', resolve));
      child.kill('SIGTERM');
      return ended;
    },
  };
  return server;
}

// The games the server runs now: its children.
export function gamesOf(serverPid) {
  const pids = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === serverPid) pids.push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  return pids;
}

export async function waitUntil(what, check, ms = 5000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// `promise`, or an error naming `what` once `ms` have passed without it.
export function within(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error('timed out waiting for ' + what)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

// Runs kep-web to its end (one that refuses to start): its status and what
// it printed.
export function runServer(args) {
  return within(new Promise((resolve) => {
    const child = spawn(process.env.KEP_WEB, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (chunk) => { stderr += chunk; });
    child.on('exit', (code) => resolve({ code, stderr }));
  }), 10000, 'kep-web ' + args.join(' ') + ' to end');
}

// A player over a WebSocket, as the page is: size first, then keys. The
// game's output is kept as text; `since` marks where new output starts.
export class Player {
  // sized: false leaves the size for the test to send.
  constructor(server, { origin = server.origin, cols = 80, rows = 40, host, token, sized = true } = {}) {
    this.output = '';
    this.closed = null;
    this.token = null;
    this.ws = new WebSocket(server.ws, { origin, headers: host ? { Host: host } : {} });
    this.opened = new Promise((resolve, reject) => {
      this.ws.on('open', () => {
        if (token) this.ws.send('t' + token);
        if (sized) this.ws.send(`r${cols} ${rows}`);
        resolve();
      });
      this.ws.on('unexpected-response', (req, res) => reject(new Error('HTTP ' + res.statusCode)));
      this.ws.on('error', reject);
    });
    this.ws.on('error', () => {});
    // The game's output comes as binary messages; its token, for coming
    // back after a drop, as the one text message "t" and the token.
    this.ws.on('message', (data, binary) => {
      if (binary) this.output += data.toString('latin1');
      else this.token = data.toString().slice(1);
    });
    this.ended = new Promise((resolve) => this.ws.on('close', (code, reason) => {
      this.closed = { code, reason: reason.toString() };
      resolve(this.closed);
    }));
  }
  keys(text) { this.ws.send('k' + text); }
  async see(text, ms = 5000) {
    const from = this.mark ?? 0;
    await waitUntil(JSON.stringify(text), () => this.output.indexOf(text, from) >= 0, ms);
    this.mark = this.output.length;
  }
  // The game still answers: Ctrl-L draws the screen anew.
  async alive(text) {
    this.mark = this.output.length;
    this.keys('\x0c');
    await this.see(text);
  }
  // The page's own end of its game: close code 1000, so the game is not
  // kept for a return.
  close() { this.ws.close(1000); return this.ended; }
}
