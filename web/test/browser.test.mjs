// The page in a real browser: Debian's Chromium, headless, driven by
// Playwright (pointed at the system browser; nothing is downloaded). The
// screen is read from the terminal emulator's buffer.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { startServer, gamesOf, waitUntil } from './server.mjs';

const kChromium = process.env.KEP_CHROMIUM || '/usr/bin/chromium';

function screen(page) {
  return page.evaluate(() => {
    const t = window.kep.term, b = t.buffer.active, lines = [];
    for (let i = 0; i < t.rows; i++) lines.push(b.getLine(b.viewportY + i).translateToString(true));
    return { cols: t.cols, rows: t.rows, text: lines.join('\n') };
  });
}

async function see(page, text, ms = 5000) {
  let last;
  try {
    await waitUntil(JSON.stringify(text), async () => (last = await screen(page)).text.includes(text), ms);
  } catch (e) {
    throw new Error(e.message + '; the screen:\n' + (last && last.text));
  }
  return last;
}

async function choose(page, digit, text) {
  await page.keyboard.type(digit);
  await page.keyboard.press('Enter');
  return see(page, text);
}

test('a stranger plays the story in a browser', async (t) => {
  const server = await startServer();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: kChromium,
    headless: true,
    args: ['--no-sandbox', '--headless', '--disable-gpu',
           '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--no-first-run'],
    viewport: { width: 1000, height: 820 },
  });
  const shots = process.env.KEP_WEB_SHOTS;
  try {
    const page = browser.pages()[0] || await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error' && !/favicon/.test(m.text()) && !/404/.test(m.text())) errors.push(m.text()); });
    await page.goto(server.url);
    let s = await see(page, 'PRESS ENTER');
    assert.deepEqual([s.cols, s.rows], [80, 40]);
    assert.ok(await page.evaluate(() => document.activeElement.classList.contains('xterm-helper-textarea')),
              'the terminal has the focus');
    await page.keyboard.press('Enter');
    await see(page, '1) NEW GAME');
    s = await choose(page, '1', 'SELECT AN EPISODE');
    assert.match(s.text, /4\) Topsyturvy \(LOCKED\)/);

    // A second tab plays at the same time.
    const other = await browser.newPage();
    await other.goto(server.url);
    await see(other, 'PRESS ENTER');
    await other.keyboard.press('Enter');
    await see(other, '1) NEW GAME');
    assert.equal(gamesOf(server.child.pid).length, 2);

    // The route to a won ending of episode 1.
    const route = [['1', 'Lift the lid'], ['1', 'Search the stockroom'],
                   ['4', 'run to the town square'], ['2', 'Climb onto the stage'],
                   ['2', 'do its famous trick']];
    for (const [digit, text] of route) {
      await choose(page, digit, text);
      // The other tab keeps typing: a digit shows in its field, and goes.
      await other.keyboard.type('2');
      await see(other, 'Selection: 2');
      await other.keyboard.press('Backspace');
    }
    s = await choose(page, '1', 'YOU HAVE WON!');
    if (shots) await page.screenshot({ path: path.join(shots, 'won.png') });
    await choose(page, '1', '1) NEW GAME');
    s = await choose(page, '1', 'SELECT AN EPISODE');
    assert.match(s.text, /4\) Topsyturvy \(UNLOCKED\)/);
    await choose(page, '4', 'CURRENT EPISODE: 4');

    // 80x24: the whole page shows, choices and the place to type included.
    const cell = await page.evaluate(() => {
      const e = document.querySelector('.xterm-screen');
      return { w: e.clientWidth / window.kep.term.cols, h: e.clientHeight / window.kep.term.rows };
    });
    const status = await page.evaluate(() => document.getElementById('status').offsetHeight);
    await page.setViewportSize({ width: Math.ceil(cell.w * 80 + 8 + 4),
                                 height: Math.ceil(cell.h * 24 + 8 + status + 4) });
    // The emulator keeps the old screen's last rows until the game redraws:
    // the redraw is the one with the page's header and its field both.
    s = await waitUntil('the game\'s page redrawn at 80x24', async () => {
      const x = await screen(page);
      return x.cols === 80 && x.rows === 24 && /CURRENT EPISODE: 4/.test(x.text) &&
             /Selection:/.test(x.text) && x;
    });
    assert.match(s.text, /1\) /);
    assert.doesNotMatch(s.text, /more below/);
    if (shots) await page.screenshot({ path: path.join(shots, 'page-80x24.png') });

    // The other tab quits: the line under the terminal says so and offers
    // another game, which starts.
    await choose(other, '3', '');
    await other.waitForSelector('#again:not([hidden])');
    assert.match(await other.textContent('#status-text'), /The game ended \(status 0\)/);
    if (shots) await other.screenshot({ path: path.join(shots, 'ended.png') });
    await other.click('#again');
    await see(other, 'PRESS ENTER');

    // Closing a tab ends its game within a second.
    assert.equal(gamesOf(server.child.pid).length, 2);
    await other.close();
    await waitUntil('the closed tab\'s game to end',
                    () => gamesOf(server.child.pid).length === 1, 1000);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
    await server.stop();
  }
  assert.deepEqual(gamesOf(server.child.pid), []);
});
