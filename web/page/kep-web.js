// The game's page: one terminal, one game, for every player. The terminal
// is sized to the window (80x40 when there is room, smaller otherwise, never
// below 40 columns: the font shrinks instead); keys go to the game as
// typed; the game's output is written as it comes. Around the terminal:
// copy with Ctrl+C when text is selected, the touch keys and tappable
// choices, the page's words for screen readers, a text size the browser
// remembers, and an end told in plain words.
//
// What runs the game is a transport: kep-web's game over a WebSocket, or,
// on a published page that defines window.KepLocalTransport, the game
// itself in this tab. Either one:
//   open({cols, rows}, {data(text), end(reason), ready()})
//   send(keys), resize({cols, rows}), close(), kind ('server' or 'local'),
//   trace (local only: onLine(listener) gives each trace line)
// and end(reason) comes once, reason = {kind, detail}: 'quit' (detail: the
// exit status), 'error' (the game's one-line report), 'idle', 'restarting',
// 'full', 'failed' or 'signal' (a short plain text). The server's transport
// may also call status(text) while it wins back a lost connection.
'use strict';
(function () {
  const kMaxCols = 80, kMaxRows = 40, kMinCols = 40, kMinRows = 8;
  const kFontSizes = [10, 12, 14, 16, 18, 20, 24, 28];
  const kDefaultFontSize = 16, kSmallestFont = 5;
  const kMaxTraceLines = 10000;
  const kFontSizeKey = 'kep-web.font-size';
  const statusText = document.getElementById('status-text');
  const again = document.getElementById('again');
  const reader = document.getElementById('reader');
  const terminalBox = document.getElementById('terminal');

  function stored(storage, key) {
    try { return window[storage].getItem(key); } catch (e) { return null; }
  }
  function store(storage, key, value) {
    try {
      if (value === null) window[storage].removeItem(key);
      else window[storage].setItem(key, value);
    } catch (e) { /* storage refused: nothing is remembered */ }
  }

  let fontSize = Number(stored('localStorage', kFontSizeKey)) || kDefaultFontSize;
  if (!kFontSizes.includes(fontSize)) fontSize = kDefaultFontSize;

  // The game's colours on black, each at least 4.5:1.
  const term = new Terminal({
    fontFamily: 'DejaVu Sans Mono, Liberation Mono, monospace',
    fontSize: fontSize,
    scrollback: 0,
    cursorBlink: false,
    theme: {
      background: '#000000', foreground: '#e5e5e5',
      red: '#ff6b6b', green: '#3ddc84', yellow: '#e5e510', blue: '#6f9fff',
      magenta: '#e57ee5', cyan: '#29b8db', white: '#e5e5e5',
      brightBlack: '#8c8c8c', brightBlue: '#8fb4ff', brightRed: '#ff8a8a',
      brightMagenta: '#f29bf2',
    },
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(terminalBox);
  // Phones open their keyboard on digits, with an Enter key.
  term.textarea.setAttribute('inputmode', 'numeric');
  term.textarea.setAttribute('enterkeyhint', 'enter');

  // kep-web's transport. Messages to the server: "k" and the keys, "r" and
  // the size as "COLS ROWS" (the first size starts the game), or, before
  // the size, "t" and the token of the game this tab had. The game's output
  // comes as binary messages, its token as the one text message. The socket
  // closes with 4000 + the game's exit status, 4300 for an idle game, 1013
  // when the server is full, 1012 when it stops, 4409 when the token's game
  // still has a connection of its own. Any other end is a lost
  // connection: the game waits on the server for a while, and the
  // transport comes back to it with the token.
  //
  // The token lives in this tab's sessionStorage only: never in a URL or a
  // cookie, so no other tab, site or log sees it; the server gives the game
  // back only to a page of the same Origin.
  function serverTransport() {
    const kTokenKey = 'kep-web.game';
    const kRetryFor = 110000;  // within the server's grace of two minutes
    let socket = null, handlers = null, size = null, over = true;
    let lostSince = 0, retries = 0, retryTimer = 0, tail = '', inUse = 0;

    function send(message) {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(message);
    }
    function finish(reason) {
      if (over) return;
      over = true;
      clearTimeout(retryTimer);
      store('sessionStorage', kTokenKey, null);
      handlers.end(reason);
    }
    // The game's own last line: its report when it stops on an error.
    function lastLine() {
      const lines = tail.replace(/\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][0-9A-Za-z]|\x1b[=>]/g, '')
          .split(/[\r\n]+/).map((l) => l.trim()).filter(Boolean);
      return lines.length ? lines[lines.length - 1] : '';
    }
    function gameEnded(status) {
      if (status === 0) return { kind: 'quit', detail: 0 };
      if (status > 128 && status < 160) {
        const names = { 1: 'the game was hung up', 2: 'Ctrl+C stopped it',
                        3: 'Ctrl+\\ stopped it', 9: 'it was killed',
                        15: 'it was asked to stop' };
        return { kind: 'signal', detail: names[status - 128] || 'signal ' + (status - 128) };
      }
      return { kind: 'error', detail: lastLine() || 'status ' + status };
    }
    function connect() {
      const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
      socket = new WebSocket(scheme + location.host + '/play');
      socket.binaryType = 'arraybuffer';
      const mine = socket;
      socket.onopen = () => {
        const token = stored('sessionStorage', kTokenKey);
        if (token) send('t' + token);
        send('r' + size.cols + ' ' + size.rows);
      };
      socket.onmessage = (event) => {
        if (typeof event.data === 'string') {
          if (event.data[0] === 't') store('sessionStorage', kTokenKey, event.data.slice(1));
          lostSince = 0;
          retries = 0;
          inUse = 0;
          handlers.ready();
          return;
        }
        const bytes = new Uint8Array(event.data);
        tail = (tail + String.fromCharCode.apply(null, bytes.subarray(-512))).slice(-512);
        handlers.data(bytes);
      };
      socket.onclose = (event) => {
        if (socket !== mine || over) return;
        socket = null;
        const code = event.code;
        if (code >= 4000 && code <= 4255) return finish(gameEnded(code - 4000));
        if (code === 4300) return finish({ kind: 'idle' });
        if (code === 1013) return finish({ kind: 'full' });
        if (code === 1012) return finish({ kind: 'restarting' });
        // 4409: the game is still played over a connection the server has
        // not yet seen lost. Opening (a reload), that is soon over; three
        // such answers mean another tab holds the game (a duplicated tab
        // copies its token): this one starts its own.
        if (code === 4409 && !lostSince && ++inUse > 3) {
          store('sessionStorage', kTokenKey, null);
          inUse = 0;
          return setTimeout(connect, 0);
        }
        if (code === 4409 && !lostSince) return (retryTimer = setTimeout(connect, 1000));
        // Lost: try again while the server may still keep the game.
        if (!stored('sessionStorage', kTokenKey)) return finish({ kind: 'failed' });
        if (!lostSince) lostSince = Date.now();
        if (Date.now() - lostSince > kRetryFor) return finish({ kind: 'failed' });
        const wait = Math.min(8000, 500 * 2 ** retries++);
        if (handlers.status) handlers.status('The connection was lost. Reconnecting...');
        retryTimer = setTimeout(connect, wait);
      };
    }
    return {
      kind: 'server',
      // A reload comes back to the game while this tab holds its token.
      get canResume() { return !over && stored('sessionStorage', kTokenKey) !== null; },
      open(s, h) {
        size = s;
        handlers = h;
        over = false;
        lostSince = 0;
        retries = 0;
        tail = '';
        inUse = 0;
        connect();
      },
      send: (keys) => send('k' + keys),
      resize(s) {
        size = s;
        send('r' + s.cols + ' ' + s.rows);
      },
      close() {
        if (over) return;
        over = true;
        clearTimeout(retryTimer);
        store('sessionStorage', kTokenKey, null);
        if (socket) socket.close(1000);
        socket = null;
      },
    };
  }

  const transport = typeof window.KepLocalTransport === 'function'
      ? window.KepLocalTransport() : serverTransport();

  // The published page: its trace panel, closed at first, and what a
  // reload does.
  if (transport.trace) {
    const panel = document.createElement('details');
    panel.id = 'trace';
    const summary = document.createElement('summary');
    summary.textContent = 'Trace: the steps of the story engine';
    const lines = document.createElement('pre');
    lines.id = 'trace-lines';
    panel.append(summary, lines);
    const note = document.createElement('p');
    note.id = 'note';
    note.textContent = 'The game keeps nothing between runs: reloading this ' +
        'page or playing again starts from the title, with episode 4 ' +
        'locked until an episode is won.';
    document.body.append(note, panel);
    transport.trace.onLine((line) => {
      if (lines.childNodes.length >= kMaxTraceLines) lines.firstChild.remove();
      lines.append(line + '\n');
    });
  }

  // --- Size: as much of 80x40 as the window holds, never under 40 columns.
  function fitWindow() {
    let room = fit.proposeDimensions();
    if (!room || !isFinite(room.cols) || !isFinite(room.rows)) return;
    // Too narrow for 40 columns at the player's size: a smaller font.
    let font = fontSize;
    while (room.cols < kMinCols && font > kSmallestFont) {
      font = Math.max(kSmallestFont, Math.floor(font * room.cols / kMinCols));
      term.options.fontSize = font;
      room = fit.proposeDimensions();
      if (!room) return;
    }
    if (font === fontSize && term.options.fontSize !== fontSize) {
      term.options.fontSize = fontSize;
      room = fit.proposeDimensions();
      if (!room) return;
    }
    const cols = Math.max(kMinCols, Math.min(kMaxCols, room.cols));
    const rows = Math.max(kMinRows, Math.min(kMaxRows, room.rows));
    if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
  }

  function setFontSize(next) {
    fontSize = next;
    store('localStorage', kFontSizeKey, String(next));
    term.options.fontSize = next;
    fitWindow();
    document.getElementById('smaller').disabled = next === kFontSizes[0];
    document.getElementById('larger').disabled = next === kFontSizes[kFontSizes.length - 1];
  }
  function stepFont(by) {
    const i = kFontSizes.indexOf(fontSize) + by;
    if (i >= 0 && i < kFontSizes.length) setFontSize(kFontSizes[i]);
  }

  // --- The screen as text: for screen readers, and for finding choices.
  function rowText(i) {
    const line = term.buffer.active.getLine(term.buffer.active.viewportY + i);
    return line ? line.translateToString(true) : '';
  }
  // Rows with no letter and no digit are drawings (a banner, a rule): a
  // screen reader is spared them.
  function screenText() {
    const rows = [];
    for (let i = 0; i < term.rows; i++) {
      const text = rowText(i).trim();
      if (/[A-Za-z0-9]/.test(text)) rows.push(text);
    }
    return rows.join('\n');
  }
  // Once the output has settled, the page's words go to the live region: a
  // screen reader reads each new page, its choices and its prompt.
  let readTimer = 0, lastRead = '';
  function readSoon() {
    clearTimeout(readTimer);
    readTimer = setTimeout(() => {
      const text = screenText();
      if (text === lastRead) return;
      lastRead = text;
      reader.textContent = text;
    }, 300);
  }

  // --- Keys as the terminal would send them.
  function keyBytes(name) {
    const app = term.modes.applicationCursorKeysMode;
    switch (name) {
      case 'enter': return '\r';
      case 'backspace': return '\x7f';
      case 'up': return app ? '\x1bOA' : '\x1b[A';
      case 'down': return app ? '\x1bOB' : '\x1b[B';
      case 'pageup': return '\x1b[5~';
      case 'pagedown': return '\x1b[6~';
      default: return name;  // a digit
    }
  }

  // --- Playing, ending, playing again.
  let playing = false, retryTimer = 0, retryWait = 0;

  function setState(state, title) {
    document.body.dataset.game = state;
    document.title = title ? 'Kep: ' + title : 'Kep';
  }

  function ended(reason) {
    playing = false;
    let text, retry = false;
    const detail = reason.detail;
    switch (reason.kind) {
      case 'quit':
        text = 'You quit the game. Thanks for playing!';
        break;
      case 'error':
        text = 'The game stopped on a problem with the story' +
            (detail ? ': ' + detail : '.');
        break;
      case 'signal':
        text = 'The game was stopped' + (detail ? ': ' + detail : '') + '.';
        break;
      case 'idle':
        text = 'The game ended because no key was pressed for a long while.';
        break;
      case 'restarting':
        text = 'The server is restarting.';
        retry = true;
        break;
      case 'full':
        text = 'Every game on this server is taken just now.';
        retry = true;
        break;
      default:
        text = 'The connection to the game failed.';
        retry = true;
    }
    // The published page has no shell to read an exit status in: its end
    // message carries it.
    if (transport.kind === 'local' && typeof reason.status === 'number')
      text += ' (exit status ' + reason.status + ')';
    setState('ended', retry ? 'waiting to try again' : 'game over');
    again.hidden = false;
    if (retry) {
      // Trying again by itself, less often each time: 5 s, 10 s, ... 60 s.
      retryWait = Math.min(60, retryWait ? retryWait * 2 : 5);
      let left = retryWait;
      const tick = () => {
        statusText.textContent = text + ' Trying again in ' + left +
            (left === 1 ? ' second.' : ' seconds.');
        if (left-- <= 0) return play();
        retryTimer = setTimeout(tick, 1000);
      };
      again.textContent = 'Try now';
      tick();
    } else {
      retryWait = 0;
      statusText.textContent = text;
      again.textContent = 'Play again';
    }
    again.focus();
  }

  function play() {
    clearTimeout(retryTimer);
    transport.close();
    term.reset();
    statusText.textContent = 'Starting the game...';
    again.hidden = true;
    setState('starting', 'starting');
    transport.open({ cols: term.cols, rows: term.rows }, {
      data: (text) => {
        term.write(text);
        readSoon();
      },
      end: ended,
      ready: () => {
        playing = true;
        retryWait = 0;
        statusText.textContent = '';
        setState('playing', 'playing');
      },
      status: (text) => {
        statusText.textContent = text;
        setState('reconnecting', 'reconnecting');
      },
    });
    term.focus();
  }

  // Ctrl+C (and Ctrl+Shift+C) copies the selection when there is one; with
  // none, Ctrl+C goes to the game as in any terminal. Tab and Shift+Tab
  // move between the page's controls: the game has no use for them.
  term.attachCustomKeyEventHandler((e) => {
    if (e.type !== 'keydown') return true;
    if (e.key === 'Tab' && !e.ctrlKey && !e.altKey && !e.metaKey) return false;
    const c = e.code === 'KeyC' || e.key === 'c' || e.key === 'C';
    if (c && (e.ctrlKey || e.metaKey) && !e.altKey && term.hasSelection()) {
      const text = term.getSelection();
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(text).catch(() => document.execCommand('copy'));
      } else {
        document.execCommand('copy');
      }
      e.preventDefault();
      return false;
    }
    return true;
  });

  // A tap (or a click that selects nothing) on a choice row types its digit
  // and Enter; on a row that asks for Enter, Enter.
  function rowAt(clientY) {
    const screen = terminalBox.querySelector('.xterm-screen');
    const box = screen.getBoundingClientRect();
    const row = Math.floor((clientY - box.top) / (box.height / term.rows));
    return row >= 0 && row < term.rows ? row : -1;
  }
  function tapped(clientY) {
    if (!playing || term.hasSelection()) return;
    const row = rowAt(clientY);
    if (row < 0) return;
    const text = rowText(row);
    const choice = /^\s*([1-4])\) \S/.exec(text);
    if (choice) return transport.send(choice[1] + '\r');
    if (/PRESS ENTER/.test(text)) transport.send('\r');
  }

  // A swipe moves the game's page as Up and Down do: one key a row.
  let swipe = null;
  terminalBox.addEventListener('touchstart', (e) => {
    if (e.touches.length !== 1) return;
    swipe = { y: e.touches[0].clientY, startY: e.touches[0].clientY, moved: false };
  }, { passive: true });
  terminalBox.addEventListener('touchmove', (e) => {
    if (!swipe || e.touches.length !== 1) return;
    const screen = terminalBox.querySelector('.xterm-screen');
    const rowHeight = screen.getBoundingClientRect().height / term.rows;
    const y = e.touches[0].clientY;
    if (Math.abs(y - swipe.startY) > rowHeight / 2) swipe.moved = true;
    while (swipe.moved && Math.abs(y - swipe.y) >= rowHeight) {
      const up = y > swipe.y;  // the finger moves down: the page moves up
      if (playing) transport.send(keyBytes(up ? 'up' : 'down'));
      swipe.y += up ? rowHeight : -rowHeight;
    }
  }, { passive: true });
  terminalBox.addEventListener('touchend', (e) => {
    const s = swipe;
    swipe = null;
    if (!s || s.moved || e.changedTouches.length !== 1) return;
    // A tap: answered here, not as a click, so the phone's keyboard stays
    // shut unless the player asks for it.
    e.preventDefault();
    lastTap = Date.now();
    tapped(e.changedTouches[0].clientY);
  });
  // The click a browser may still make of that tap is the same tap.
  let lastTap = 0;
  terminalBox.addEventListener('click', (e) => {
    if (e.detail === 1 && Date.now() - lastTap > 800) tapped(e.clientY);
  });

  for (const button of document.querySelectorAll('#touch button')) {
    button.addEventListener('click', () => {
      if (playing) transport.send(keyBytes(button.dataset.key));
    });
  }
  document.getElementById('smaller').addEventListener('click', () => stepFont(-1));
  document.getElementById('larger').addEventListener('click', () => stepFont(1));
  term.onData((keys) => { if (playing) transport.send(keys); });
  term.onResize((size) => transport.resize({ cols: size.cols, rows: size.rows }));
  window.addEventListener('resize', fitWindow);
  again.addEventListener('click', play);
  document.addEventListener('touchstart', () => { document.body.dataset.touch = ''; },
                            { once: true, passive: true });
  // A reload or a closed tab ends a game this tab cannot come back to.
  window.addEventListener('beforeunload', (e) => {
    if (!playing || transport.canResume) return;
    e.preventDefault();
    e.returnValue = '';
  });
  setFontSize(fontSize);
  play();
  // For the page's tests: the emulator, whose buffer holds the screen.
  window.kep = { term: term };
})();
