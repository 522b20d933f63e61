// kep-web's page: one terminal, one game. The terminal is sized to the
// window (80x40 when there is room, smaller otherwise: the game lays its
// screens out for what it gets); keys go to the game as typed; the game's
// output is written as it comes. Messages to the server: "k" and the keys,
// or "r" and the size as "COLS ROWS" (the first message starts the game).
'use strict';
(function () {
  const kMaxCols = 80, kMaxRows = 40, kMinCols = 20, kMinRows = 8;
  const statusText = document.getElementById('status-text');
  const again = document.getElementById('again');
  const term = new Terminal({
    fontFamily: 'DejaVu Sans Mono, Liberation Mono, monospace',
    fontSize: 16,
    scrollback: 0,
    cursorBlink: false,
  });
  const fit = new FitAddon.FitAddon();
  term.loadAddon(fit);
  term.open(document.getElementById('terminal'));
  let socket = null;

  function send(message) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(message);
  }

  function fitWindow() {
    const room = fit.proposeDimensions();
    if (!room || !isFinite(room.cols) || !isFinite(room.rows)) return;
    const cols = Math.max(kMinCols, Math.min(kMaxCols, room.cols));
    const rows = Math.max(kMinRows, Math.min(kMaxRows, room.rows));
    if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
  }

  function ended(event) {
    let text;
    if (event.code >= 4000 && event.code <= 4255) {
      text = 'The game ended (status ' + (event.code - 4000) + ').';
    } else if (event.code === 4300) {
      text = 'The game ended: no key was pressed for a long while.';
    } else if (event.code === 1013) {
      text = 'The server is full: every game is taken. Try again in a minute.';
    } else {
      text = 'The connection to the game was lost.';
    }
    statusText.textContent = text;
    again.hidden = false;
    document.body.dataset.game = 'ended';
  }

  function play() {
    term.reset();
    statusText.textContent = '';
    again.hidden = true;
    document.body.dataset.game = 'playing';
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    socket = new WebSocket(scheme + location.host + '/play');
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => send('r' + term.cols + ' ' + term.rows);
    socket.onmessage = (event) => term.write(new Uint8Array(event.data));
    socket.onclose = ended;
    term.focus();
  }

  term.onData((keys) => send('k' + keys));
  term.onResize((size) => send('r' + size.cols + ' ' + size.rows));
  window.addEventListener('resize', fitWindow);
  again.addEventListener('click', play);
  fitWindow();
  play();
  // For the page's tests: the emulator, whose buffer holds the screen.
  window.kep = { term: term };
})();
