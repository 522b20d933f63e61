// The published page's benchmark: what the file weighs and what each part
// costs, the time from opening it to the title on screen and a page turn,
// in headless Chromium, against the same with kep-web on loopback.
//
//   node published_bench.mjs PAGE.html LARGEST_DIR
//
// PAGE.html: the shipped story published (kep-build --html); LARGEST_DIR: a
// folder whose data/ holds the largest story the files allow (make_story).
// KEP_WEB and KEP_STORY name kep-web and the shipped story's folder, as for
// the tests (server.mjs). Times are medians of the runs; "script" is the
// page's JavaScript and WebAssembly time (Chromium's ScriptDuration) over a
// page turn: the engine's page load and the emulator's drawing.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';
import { startServer } from './server.mjs';

const [htmlPath, largestDir] = process.argv.slice(2);
const kRuns = 10, kTurns = 20;
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const kib = (n) => (n / 1024).toFixed(0) + ' KiB';
const gz = (bytes) => zlib.gzipSync(bytes, { level: 9 }).length;

// The file and its parts.
const html = fs.readFileSync(htmlPath, 'latin1');
const pageDir = path.join(path.dirname(process.env.KEP_WEB), 'web', 'page');
const partOf = (names) => Buffer.concat(names.map((n) => fs.readFileSync(path.join(pageDir, n))));
const story = /<script>\nwindow\.KepStory = [\s\S]*?<\/script>/.exec(html)[0];
const parts = {
  'emulator (xterm.js, its CSS, fit addon)': partOf(['xterm.js', 'xterm.css', 'addon-fit.js']),
  'engine (kep-engine.js)': partOf(['kep-engine.js']),
  'page (index.html, kep-web.js/.css, kep-local.js)': partOf(['index.html', 'kep-web.js', 'kep-web.css', 'kep-local.js']),
  'story (the four files as a script)': Buffer.from(story, 'latin1'),
};
console.log('| Part | Bytes | Gzipped |\n|---|---|---|');
for (const [name, bytes] of Object.entries(parts))
  console.log(`| ${name} | ${kib(bytes.length)} | ${kib(gz(bytes))} |`);
console.log(`| the whole file | ${kib(html.length)} | ${kib(gz(Buffer.from(html, 'latin1')))} |`);

// The largest story, put into a copy of the page in place of the shipped one.
function storyScript(dir) {
  const files = {};
  for (const f of ['story-start.dat', 'story.dat', 'story-text.dat', 'story-choice.dat'])
    files[f] = fs.readFileSync(path.join(dir, 'data', f), 'latin1');
  return '<script>\nwindow.KepStory = ' + JSON.stringify(files).replace(/</g, '\\u003c') + ';\n</script>';
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-published-bench-'));
const largestHtml = path.join(work, 'largest.html');
fs.writeFileSync(largestHtml, html.replace(story, () => storyScript(largestDir)), 'latin1');

const browser = await chromium.launch({
  executablePath: process.env.KEP_CHROMIUM || '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
         '--disable-component-update', '--disable-sync', '--no-first-run'],
});

// A function, not a string: kep-web's page allows no evaluated strings.
function shows(words) {
  if (!window.kep) return false;
  const t = window.kep.term, b = t.buffer.active;
  for (let i = 0; i < t.rows; i++)
    if (b.getLine(b.viewportY + i).translateToString(true).includes(words)) return true;
  return false;
}
const waitShowing = (page, words) =>
  page.waitForFunction(shows, words, { polling: 'raf', timeout: 10000 });

// From the navigation's start to the title on screen, in the page's clock.
async function titleTime(url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  await page.goto(url, { waitUntil: 'commit' });
  await waitShowing(page, 'PRESS ENTER');
  const ms = await page.evaluate(() => performance.now());
  await page.close();
  return ms;
}

// Page turns: each keys a choice into the emulator as the player does and
// waits, in the page, for the screen to show another page.
async function pageTurns(url, choices) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  await page.goto(url);
  await waitShowing(page, 'PRESS ENTER');
  await page.keyboard.press('Enter');
  await waitShowing(page, 'NEW GAME');
  await page.keyboard.type('1\r');
  await waitShowing(page, 'SELECT AN EPISODE');
  await page.keyboard.type('1\r');
  await waitShowing(page, 'CURRENT RECORD');
  const walls = [], scripts = [];
  const script = async () => (await cdp.send('Performance.getMetrics')).metrics
      .find((m) => m.name === 'ScriptDuration').value * 1000;
  for (const choice of choices) {
    const before = await script();
    const wall = await page.evaluate((keys) => new Promise((resolve, reject) => {
      const t = window.kep.term, b = t.buffer.active;
      const record = () => { for (let i = 0; i < t.rows; i++) { const l = b.getLine(i).translateToString(true); if (l.startsWith('CURRENT RECORD')) return l; } return ''; };
      const was = record(), t0 = performance.now();
      const timer = setTimeout(() => reject(new Error('no page turn')), 10000);
      const listener = t.onWriteParsed(() => {
        if (record() !== was && record() !== '') {
          listener.dispose(); clearTimeout(timer); resolve(performance.now() - t0);
        }
      });
      t.input(keys, true);
    }), choice + '\r');
    walls.push(wall);
    scripts.push((await script()) - before);
  }
  await page.close();
  return { wall: median(walls), script: median(scripts) };
}

async function measure(name, url, choices) {
  const titles = [];
  for (let i = 0; i < kRuns; ++i) titles.push(await titleTime(url));
  const turns = await pageTurns(url, choices);
  console.log(`| ${name} | ${median(titles).toFixed(0)} ms | ${turns.wall.toFixed(1)} ms | ${turns.script.toFixed(1)} ms |`);
}

// A walk of `turns` page turns through episode 1 of the story in `dir`,
// each to another page (so the screen shows the turn), by choices 1-3
// drawn from a fixed seed; never an ending.
function walk(dir, turns) {
  const read = (f) => fs.readFileSync(path.join(dir, 'data', f), 'latin1').split('\n').filter(Boolean);
  const start = read('story-start.dat').find((r) => r[0] === '1').slice(1, 4);
  const choices = {};
  for (const r of read('story-choice.dat'))
    if (r[0] === '1') (choices[r.slice(1, 4)] ||= {})[r[7]] = r.slice(4, 7);
  let seed = 7, at = start;
  const keys = [];
  while (keys.length < turns) {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    const open = Object.entries(choices[at] || {}).filter(([slot, to]) => slot <= '3' && to !== at && to < '998');
    if (open.length === 0) break;
    const [slot, to] = open[seed % open.length];
    keys.push(slot);
    at = to;
  }
  return keys;
}
const largestChoices = walk(largestDir, kTurns);
const shippedChoices = walk(process.env.KEP_STORY, 8);

console.log('\n| Page | Title | Page turn (wall) | Page turn (script) |\n|---|---|---|---|');
await measure('published, shipped story (file://)', 'file://' + path.resolve(htmlPath), shippedChoices);
await measure('published, largest story (file://)', 'file://' + largestHtml, largestChoices);
const server = await startServer();
await measure('kep-web, shipped story (loopback)', server.url, shippedChoices);
await server.stop();
process.env.KEP_STORY = largestDir;
const large = await startServer();
await measure('kep-web, largest story (loopback)', large.url, largestChoices);
await large.stop();
await browser.close();
fs.rmSync(work, { recursive: true, force: true });
