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

const kArgs = ['--no-sandbox', '--headless', '--disable-gpu',
               '--disable-background-networking', '--disable-component-update',
               '--disable-sync', '--no-first-run'];
const shots = process.env.KEP_WEB_SHOTS;

// A browser of its own for one test, with the page's errors collected.
async function launch(t, options = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kep-chromium-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: kChromium, headless: true, args: kArgs,
    viewport: { width: 1000, height: 820 }, ...options,
  });
  t.after(async () => {
    await browser.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
  return browser;
}

function watchErrors(page) {
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
  return errors;
}

test('a stranger plays the story in a browser', async (t) => {
  const server = await startServer(['--grace', '1']);
  const browser = await launch(t);
  try {
    const page = browser.pages()[0] || await browser.newPage();
    const errors = watchErrors(page);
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
    const status = await page.evaluate(() => document.getElementById('bar').offsetHeight);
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

    // The other tab quits: the line under the terminal says so, the focus
    // moves to "Play again", and Enter starts another game.
    await choose(other, '3', '');
    await other.waitForSelector('#again:not([hidden])');
    assert.equal(await other.textContent('#status-text'), 'You quit the game. Thanks for playing!');
    assert.equal(await other.title(), 'Kep: game over');
    assert.equal(await other.evaluate(() => document.activeElement.id), 'again');
    if (shots) await other.screenshot({ path: path.join(shots, 'ended.png') });
    await other.keyboard.press('Enter');
    await see(other, 'PRESS ENTER');
    await waitUntil('the title to say so', async () => await other.title() === 'Kep: playing');

    // Closing a tab: its game waits the grace period (1 s here) for a
    // return that does not come, then ends.
    assert.equal(gamesOf(server.child.pid).length, 2);
    await other.close();
    await waitUntil('the closed tab\'s game to end',
                    () => gamesOf(server.child.pid).length === 1, 4000);
    assert.deepEqual(errors, []);
  } finally {
    await server.stop();
  }
  assert.deepEqual(gamesOf(server.child.pid), []);
});

test('copy, keys, words for screen readers, text size, a reload', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const browser = await launch(t);
  await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
  const page = browser.pages()[0] || await browser.newPage();
  const errors = watchErrors(page);
  await page.goto(server.url);
  await see(page, 'PRESS ENTER');
  assert.equal(await page.title(), 'Kep: playing');
  assert.equal(await page.locator('link[rel=icon]').getAttribute('href'), '/favicon.svg');

  await t.test('Ctrl+C copies the selection and leaves the game running', async () => {
    const [game] = gamesOf(server.child.pid);
    for (const keys of ['Control+C', 'Control+Shift+C']) {
      await page.evaluate(() => navigator.clipboard.writeText(''));
      await page.evaluate(() => window.kep.term.selectLines(0, 0));
      await page.keyboard.press(keys);
      await waitUntil('the copy of ' + keys, async () =>
        (await page.evaluate(() => navigator.clipboard.readText())).includes('Brolt Enterprises'));
    }
    // The context menu: a right click on a selection puts it, selected, in
    // the focused field the menu's Copy copies from.
    await page.evaluate(() => window.kep.term.selectLines(0, 0));
    await page.click('.xterm-screen', { button: 'right', position: { x: 300, y: 8 } });
    const field = await page.evaluate(() => {
      const e = document.activeElement;
      return e.value.slice(e.selectionStart, e.selectionEnd);
    });
    assert.match(field, /Brolt Enterprises/);
    await page.evaluate(() => window.kep.term.clearSelection());
    await page.keyboard.press('Enter');
    await see(page, '1) NEW GAME');
    assert.deepEqual(gamesOf(server.child.pid), [game]);
  });

  await t.test('a screen reader hears the page: its first sentence and its choices', async () => {
    await choose(page, '1', 'SELECT AN EPISODE');
    const s = await choose(page, '1', 'CURRENT EPISODE: 1');
    const first = /^\s*(\S.*?[.!?])/m.exec(s.text.split('\n').slice(3).join('\n'))[1].trim();
    await waitUntil('the page in the accessibility tree', async () => {
      const tree = await page.locator('main').ariaSnapshot();
      return tree.includes(first.slice(0, 30)) && /1\) /.test(tree) && /2\) /.test(tree) && tree;
    });
    const tree = await page.locator('main').ariaSnapshot();
    assert.doesNotMatch(tree, /####/, 'the banner is spared');
  });

  await t.test('Tab reaches every control and leaves the terminal', async () => {
    const seen = [];
    for (let i = 0; i < 4; i++) {
      await page.keyboard.press('Tab');
      seen.push(await page.evaluate(() => document.activeElement.id ||
                                         document.activeElement.className));
    }
    assert.ok(seen.includes('smaller') && seen.includes('larger'), seen.join(' '));
    assert.equal(gamesOf(server.child.pid).length, 1);
    await page.click('.xterm-screen', { position: { x: 5, y: 5 } });
  });

  await t.test('the text size is the player\'s, and remembered', async () => {
    const before = await page.evaluate(() => window.kep.term.options.fontSize);
    await page.click('#larger');
    const after = await page.evaluate(() => window.kep.term.options.fontSize);
    assert.ok(after > before, `${before} -> ${after}`);
    assert.equal(await page.evaluate(() => localStorage.getItem('kep-web.font-size')), String(after));
  });

  await t.test('a reload comes back to the same game, on the same page', async () => {
    const before = await screen(page);
    const games = gamesOf(server.child.pid);
    await page.reload();
    await see(page, 'CURRENT EPISODE: 1');
    assert.deepEqual(gamesOf(server.child.pid), games);
    // The redraw comes in pieces: the banner may show before the story's
    // words do.
    const firstRow = (text) => text.split('\n').find((l) => /[a-z]/.test(l));
    const want = firstRow(before.text);
    let last;
    await waitUntil('the same story text redrawn after the reload',
                    async () => firstRow((last = await screen(page)).text) === want)
      .catch((e) => { throw new Error(e.message + '; the screen:\n' + (last && last.text)); });
    assert.equal(await page.evaluate(() => window.kep.term.options.fontSize),
                 await page.evaluate(() => Number(localStorage.getItem('kep-web.font-size'))));
    await page.evaluate(() => localStorage.clear());
  });

  await t.test('a duplicated tab (its token copied) starts a game of its own', async () => {
    const token = await page.evaluate(() => sessionStorage.getItem('kep-web.game'));
    assert.match(token, /^[0-9a-f]{32}$/);
    const twin = await browser.newPage();
    await twin.addInitScript((copied) => sessionStorage.setItem('kep-web.game', copied), token);
    await twin.goto(server.url);
    await see(twin, 'PRESS ENTER', 15000);
    assert.notEqual(await twin.evaluate(() => sessionStorage.getItem('kep-web.game')), token);
    assert.equal(gamesOf(server.child.pid).length, 2);
    await page.keyboard.press('Control+L');
    await see(page, 'CURRENT EPISODE: 1');
    await twin.close();
  });

  await t.test('a close warns only when the game could not be won back', async () => {
    const asked = [];
    page.on('dialog', (d) => { asked.push(d.type()); d.dismiss(); });
    await page.keyboard.type('2');  // the page has been used: it may ask
    await page.keyboard.press('Backspace');
    await page.close({ runBeforeUnload: true });
    // Closed without a question: the token would bring the game back.
    await waitUntil('the page to close', () => page.isClosed());
    assert.deepEqual(asked, []);
    const other = await browser.newPage();
    other.on('dialog', (d) => { asked.push(d.type()); d.dismiss(); });
    await other.goto(server.url);
    await see(other, 'PRESS ENTER');
    await other.keyboard.press('Enter');
    await see(other, '1) NEW GAME');
    await other.evaluate(() => sessionStorage.clear());  // as where storage is refused
    await other.close({ runBeforeUnload: true });
    await waitUntil('the question before leaving', () => asked.length === 1);
    assert.deepEqual(asked, ['beforeunload']);
    assert.equal(other.isClosed(), false, 'dismissed: the game stays');
  });
  assert.deepEqual(errors, []);
});

// Each end, as the server's close codes tell it, in the page's words. A
// stand-in for the server answers the page's socket.
test('each end in plain words', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const browser = await launch(t);
  const cases = [
    [4000, '', /^You quit the game/, 'Kep: game over', 'Play again'],
    [4001, 'kep: ./data/story.dat: cannot open: No such file or directory\r\n',
     /^The game stopped on a problem with the story: kep: \.\/data\/story\.dat: cannot open: No such file or directory$/,
     'Kep: game over', 'Play again'],
    [4130, 'kep: stopped by SIGINT\r\n', /^The game was stopped: Ctrl\+C stopped it\.$/, 'Kep: game over', 'Play again'],
    [4300, '', /no key was pressed for a long while/, 'Kep: game over', 'Play again'],
    [1012, '', /^The server is restarting\. Trying again in 5 seconds\.$/, 'Kep: waiting to try again', 'Try now'],
    [1013, '', /^Every game on this server is taken just now\. Trying again in 5 seconds\.$/, 'Kep: waiting to try again', 'Try now'],
    [1011, null, /^The connection to the game failed\. Trying again in 5 seconds\.$/, 'Kep: waiting to try again', 'Try now'],
  ];
  for (const [code, output, words, title, button] of cases) {
    const page = await browser.newPage();
    let opened = 0;
    await page.routeWebSocket(/\/play$/, (ws) => {
      opened++;
      ws.onMessage((message) => {
        if (!message.startsWith('r')) return;
        if (output === null) return ws.close({ code });  // failed before a game
        ws.send('t' + 'a'.repeat(32));
        ws.send(Buffer.from('\x1b[H\x1b[2JPRESS ENTER\r\n' + output));
        setTimeout(() => ws.close({ code, reason: 'end' }), 200);
      });
    });
    await page.goto(server.url);
    await page.waitForSelector('#again:not([hidden])');
    assert.match(await page.textContent('#status-text'), words, String(code));
    assert.equal(await page.title(), title, String(code));
    assert.equal(await page.textContent('#again'), button, String(code));
    assert.equal(await page.evaluate(() => document.activeElement.id), 'again', String(code));
    if (shots) await page.screenshot({ path: path.join(shots, `end-${code}.png`) });
    if (button === 'Try now') {
      // Tried again by itself, without a click.
      await waitUntil('a second try', () => opened === 2, 8000);
    }
    await page.close();
  }
  assert.deepEqual(gamesOf(server.child.pid), []);
});

test('without JavaScript the page says what it needs; the icon is there', async (t) => {
  const server = await startServer();
  t.after(() => server.stop());
  const browser = await launch(t, { javaScriptEnabled: false });
  const page = browser.pages()[0] || await browser.newPage();
  await page.goto(server.url);
  assert.match(await page.textContent('body'), /Turn JavaScript on for this site, then reload the page to play\./);
  for (const icon of ['/favicon.svg', '/favicon.ico']) {
    const r = await fetch(server.url.replace(/\/$/, icon));
    assert.equal(r.status, 200, icon);
    assert.equal(r.headers.get('content-type'), 'image/svg+xml', icon);
  }
});

// On a phone: taps alone, from the title to a won ending, never fewer than
// 40 columns.
for (const [width, height] of [[320, 568], [360, 740], [390, 844]]) {
  test(`taps alone win an episode at ${width}x${height}`, async (t) => {
    const server = await startServer();
    t.after(() => server.stop());
    const browser = await launch(t, { viewport: { width, height }, hasTouch: true, isMobile: true,
                                      deviceScaleFactor: 2 });
    const page = browser.pages()[0] || await browser.newPage();
    const errors = watchErrors(page);
    await page.goto(server.url);
    const s = await see(page, 'PRESS ENTER');
    assert.ok(s.cols >= 40, `${s.cols} columns`);
    assert.ok(await page.isVisible('#touch'), 'the touch keys show');
    assert.equal(await page.evaluate(() => window.kep.term.textarea.getAttribute('inputmode')), 'numeric');

    // Taps the row that reads `pattern`, scrolling down with the touch key
    // (or a swipe) until it shows.
    async function tapRow(pattern, { swipe = false } = {}) {
      for (let tries = 0; tries < 20; tries++) {
        const where = await page.evaluate((source) => {
          const t = window.kep.term, b = t.buffer.active, re = new RegExp(source);
          const box = document.querySelector('.xterm-screen').getBoundingClientRect();
          for (let i = 0; i < t.rows; i++) {
            if (re.test(b.getLine(b.viewportY + i).translateToString(true)))
              return { x: box.left + box.width / 3, y: box.top + (i + 0.5) * box.height / t.rows };
          }
          return null;
        }, pattern.source);
        if (where) return page.touchscreen.tap(where.x, where.y);
        if (swipe) {
          await page.evaluate(() => {
            const el = document.getElementById('terminal'), r = el.getBoundingClientRect();
            const touch = (y) => new Touch({ identifier: 1, target: el, clientX: r.left + 50, clientY: y });
            const fire = (type, y) => el.dispatchEvent(new TouchEvent(type, {
              touches: type === 'touchend' ? [] : [touch(y)], changedTouches: [touch(y)],
              bubbles: true, cancelable: true }));
            fire('touchstart', r.top + 300);
            for (let y = 300; y >= 100; y -= 20) fire('touchmove', r.top + y);
            fire('touchend', r.top + 100);
          });
        } else {
          await page.tap('#touch [data-key=pagedown]');
        }
        await new Promise((r) => setTimeout(r, 150));
      }
      throw new Error('no row ' + pattern + ' on the screen:\n' + (await screen(page)).text);
    }
    // At 40 columns a choice's words may wrap: the screen is read as one
    // line of words.
    async function tapTo(pattern, next, options) {
      await tapRow(pattern, options);
      let last;
      await waitUntil(JSON.stringify(next), async () => {
        last = await screen(page);
        return last.text.replace(/\s+/g, ' ').includes(next);
      }).catch((e) => { throw new Error(e.message + '; the screen:\n' + last.text); });
      return last;
    }
    await tapTo(/PRESS ENTER/, '1) NEW GAME');
    await tapTo(/^\s*1\) NEW GAME/, 'SELECT AN EPISODE');
    // The first choice is the episode's.
    const route = [['1', 'Lift the lid'], ['1', 'Search the stockroom'],
                   ['4', 'run to the town square'], ['2', 'Climb onto the stage'],
                   ['2', 'do its famous trick'], ['1', 'YOU HAVE WON!']];
    let swipe = false;
    for (const [digit, text] of route) {
      // Every other page is scrolled by a swipe rather than the PgDn key.
      await tapTo(new RegExp('^\\s*' + digit + '\\) \\S'), text, { swipe });
      if (shots && !swipe) await page.screenshot({ path: path.join(shots, `phone-${width}x${height}-page.png`) });
      swipe = !swipe;
    }
    if (shots) await page.screenshot({ path: path.join(shots, `phone-${width}x${height}-won.png`) });
    await page.tap('#touch [data-key="1"]');
    await page.tap('#touch [data-key=enter]');
    await see(page, '1) NEW GAME');
    await tapTo(/^\s*1\) NEW GAME/, 'SELECT AN EPISODE');
    assert.match((await screen(page)).text, /4\) Topsyturvy \(UNLOCKED\)/);
    assert.deepEqual(errors, []);
  });
}
