// The published page (kep-build --html) is the same game as the terminal's.
// The same keys go to the terminal game, in a pseudo-terminal read through
// libvterm (kep_pty_driver), and to the published file, opened from disk in
// Debian's headless Chromium and read through the emulator's buffer; after
// every step the two screens must match cell for cell, on every page of one
// route per episode, at 80x40 and 80x24, and the trace panel must hold the
// terminal game's trace line for line. Then the rules a page must keep:
// episode 4 locked until a win and again after a reload, and a bad choice
// number ending the game with its one-line report on the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { chromium } from 'playwright-core';

const kChromium = process.env.KEP_CHROMIUM || '/usr/bin/chromium';
const kBuild = process.env.KEP_BUILD_BINARY;
const kDriver = process.env.KEP_PTY_DRIVER;
const kSource = process.env.KEP_SOURCE_DIR;
const kEpisodes = ['odd-jests', 'the-lost-parcel', 'brain-fog-blues',
                   'topsyturvy'].map((e) => path.join(kSource, 'episodes', e + '.kep'));

// One route per episode, each to a won ending (the first win opens episode
// 4): the choices, the last one ending the episode.
const kRoutes = { 1: '131121', 2: '11122211', 3: '223121', 4: '111211' };

async function waitUntil(what, check, ms = 10000) {
  const until = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > until) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// The terminal game, through kep_pty_driver's line protocol.
class TerminalGame {
  constructor(dir, rows, cols) {
    this.child = spawn(kDriver, [dir, String(rows), String(cols)],
                       { stdio: ['pipe', 'pipe', 'inherit'] });
    this.answers = [];
    this.waiting = [];
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      const answer = JSON.parse(line);
      if (this.waiting.length) this.waiting.shift()(answer);
      else this.answers.push(answer);
    });
  }
  ask(command) {
    this.child.stdin.write(command + '\n');
    return this.answers.length ? Promise.resolve(this.answers.shift())
        : new Promise((resolve) => this.waiting.push(resolve));
  }
  type(keys) { return this.ask('type ' + Buffer.from(keys, 'latin1').toString('hex')); }
  close() { this.child.stdin.end(); }
}

async function browserScreen(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const t = window.kep.term;
    t.write('', () => {  // everything written so far is on the screen
      const b = t.buffer.active, lines = [];
      // A blank cell reads as a space, as libvterm's do; the terminal's
      // lines come without trailing spaces.
      for (let i = 0; i < t.rows; i++) lines.push(b.getLine(b.viewportY + i).translateToString(true).trimEnd());
      resolve({ lines, cursor: [b.cursorY + 1, b.cursorX + 1] });
    });
  }));
}

function traceLines(page) {
  return page.evaluate(() => {
    const text = document.getElementById('trace-lines').textContent;
    return text === '' ? [] : text.replace(/\n$/, '').split('\n');
  });
}

const countPages = (lines) => lines.filter((l) => l === 'Displaying story page').length;

// Types `keys` into both and waits until both show the step's screen: the
// same cells (and the cursor where the terminal shows it), another screen
// than the last step's, and `until` holds for the terminal's screen and
// trace (the trace says a page was shown before its last cell is drawn).
async function step(terminal, page, keys, last, until) {
  await terminal.type(keys);
  await page.keyboard.type(keys);
  let seen;
  await waitUntil(JSON.stringify(keys) + ' to show the same screen in both', async () => {
    const t = await terminal.ask('screen');
    const b = await browserScreen(page);
    seen = { t, b };
    const text = t.lines.join('\n');
    if (last && text === last.lines.join('\n')) return false;
    if (!until(text, await terminal.ask('trace'))) return false;
    if (text !== b.lines.join('\n')) return false;
    return !t.visible || (t.cursor[0] === b.cursor[0] && t.cursor[1] === b.cursor[1]);
  }).catch((e) => {
    throw new Error(e.message + '\nterminal:\n' + (seen && seen.t.lines.join('\n')) +
                    '\nbrowser:\n' + (seen && seen.b.lines.join('\n')) +
                    '\ncursors ' + JSON.stringify([seen && seen.t.cursor, seen && seen.b.cursor]));
  });
  return seen.t;
}

let dir, html, browser;

before(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-published-'));
  html = path.join(dir, 'story.html');
  execFileSync(kBuild, ['--html', html, ...kEpisodes], { stdio: 'pipe' });
  browser = await chromium.launch({
    executablePath: kChromium,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

async function openPage(rows) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  const requests = [];
  page.on('request', (r) => { if (!r.url().startsWith('file:') && !r.url().startsWith('data:')) requests.push(r.url()); });
  await page.goto('file://' + html);
  await waitUntil('the emulator', () => page.evaluate(() => !!window.kep));
  const size = await page.evaluate(() => [window.kep.term.cols, window.kep.term.rows]);
  assert.deepEqual(size, [80, 40], 'the window gives the game 80x40');
  if (rows !== 40) await page.evaluate((r) => window.kep.term.resize(80, r), rows);
  return { page, errors, requests };
}

for (const rows of [40, 24]) {
  test(`every page of a route per episode matches the terminal game at 80x${rows}`, async () => {
    const terminal = new TerminalGame(kSource, rows, 80);
    const { page, errors, requests } = await openPage(rows);
    try {
      const has = (words) => (text) => text.includes(words);
      let last = await step(terminal, page, '', null, has('PRESS ENTER'));
      last = await step(terminal, page, '\r', last, has('NEW GAME'));
      last = await step(terminal, page, '1\r', last, has('(LOCKED)'));
      // Episode 4 is locked: the menu asks again.
      last = await step(terminal, page, '4\r', last, has('(LOCKED)'));
      let pages = 0;
      for (const episode of [1, 2, 3, 4]) {
        if (episode > 1) {
          last = await step(terminal, page, '1\r', last, has('SELECT AN EPISODE'));
          if (episode === 2) assert.doesNotMatch(last.lines.join('\n'), /\(LOCKED\)/);
        }
        const route = String(episode) + kRoutes[episode];
        for (let i = 0; i < route.length; ++i) {
          const ends = i === route.length - 1;
          if (!ends) ++pages;
          const shown = pages;
          last = await step(terminal, page, route[i] + '\r', last, ends
              ? has('NEW GAME')
              : (text, trace) => countPages(trace) === shown);
        }
      }
      // The trace panel holds the terminal game's trace, line for line.
      const trace = await terminal.ask('trace');
      assert.ok(trace.length > 100);
      await waitUntil('the trace panel', async () => (await traceLines(page)).length >= trace.length);
      assert.deepEqual(await traceLines(page), trace);
      // Quitting: both end with status 0, the page says so.
      await terminal.type('3\r');
      await page.keyboard.type('3\r');
      const end = await terminal.ask('quit');
      assert.equal(end.status, 0);
      const said = await waitUntil('the end message', () => page.evaluate(
          () => document.body.dataset.game === 'ended' && document.getElementById('status-text').textContent));
      assert.equal(said, 'You quit the game. Thanks for playing! (exit status 0)');
      assert.deepEqual(errors, []);
      assert.deepEqual(requests, [], 'nothing fetched');
    } finally {
      terminal.close();
      await page.close();
    }
  });
}

test('the lock on episode 4 is lost on reload, and the page says so', async () => {
  const { page } = await openPage(40);
  try {
    const text = async () => (await browserScreen(page)).lines.join('\n');
    const see = (words) => waitUntil(JSON.stringify(words), async () => (await text()).includes(words));
    await see('PRESS ENTER');
    await page.keyboard.type('\r1\r');
    await see('(LOCKED)');
    for (const digit of '1' + kRoutes[1]) await page.keyboard.type(digit + '\r');
    await see('NEW GAME');
    await page.keyboard.type('1\r');
    await see('SELECT AN EPISODE');
    assert.doesNotMatch(await text(), /\(LOCKED\)/);
    const note = await page.textContent('#note');
    assert.match(note, /keeps nothing between runs/);
    await page.reload();
    await see('PRESS ENTER');
    await page.keyboard.type('\r1\r');
    await see('(LOCKED)');
  } finally {
    await page.close();
  }
});

test('a bad choice number ends the game with its report on the page', async () => {
  // A story whose page has a choice record for slot 7: the terminal game
  // stops on it with one line on standard error; the page shows that line.
  const source = path.join(dir, 'one.kep');
  fs.writeFileSync(source, 'episode 1\n\npage start won\nThe only page.\n-> end The end.\n');
  const story = path.join(dir, 'bad');
  execFileSync(kBuild, ['-o', path.join(story, 'data'), source], { stdio: 'pipe' });
  const choices = path.join(story, 'data', 'story-choice.dat');
  const record = fs.readFileSync(choices, 'latin1');
  assert.equal(record[7], '1');
  fs.writeFileSync(choices, record.slice(0, 7) + '7' + record.slice(8), 'latin1');
  const bad = path.join(dir, 'bad.html');
  execFileSync(kBuild, ['--html', bad, source], { stdio: 'pipe' });
  const published = fs.readFileSync(bad, 'latin1');
  const slot = '"story-choice.dat": "11009991';
  assert.ok(published.includes(slot));
  fs.writeFileSync(bad, published.replace(slot, slot.slice(0, -1) + '7'), 'latin1');
  assert.match(fs.readFileSync(bad, 'latin1'), /"story-choice.dat": "11009997/);

  const terminal = new TerminalGame(story, 40, 80);
  await terminal.type('\r1\r1\r');
  const end = await terminal.ask('quit');
  terminal.close();
  assert.equal(end.status, 1);
  const report = end.errors.replace(/\n$/, '');
  assert.match(report, /is not 1-4/);

  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  try {
    await page.goto('file://' + bad);
    await waitUntil('the title', async () => (await page.evaluate(() => !!window.kep)) &&
        (await browserScreen(page)).lines.join('\n').includes('PRESS ENTER'));
    await page.keyboard.type('\r1\r1\r');
    const said = await waitUntil('the end message', () => page.evaluate(
        () => document.body.dataset.game === 'ended' && document.getElementById('status-text').textContent));
    assert.equal(said, 'The game stopped on a problem with the story: ' + report +
                       ' (exit status 1)');
  } finally {
    await page.close();
  }
});
