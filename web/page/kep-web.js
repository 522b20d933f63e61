// kep-web's page: one terminal, one game. The terminal is sized to the
// window (80x40 when there is room, smaller otherwise: the game lays its
// screens out for what it gets); keys go to the game as typed; the game's
// output is written as it comes.
//
// What runs the game is a transport: kep-web's game over a WebSocket, or,
// on a published page that defines window.KepLocalTransport, the game
// itself in this tab. Either one:
//   open({cols, rows}, {data(text), end(reason), ready()})
//   send(keys), resize({cols, rows}), close(), kind ('server' or 'local'),
//   trace (local only: onLine(listener) gives each trace line)
// and end(reason) comes once, reason = {kind, detail}: 'quit' (detail: the
// exit status), 'error' (the game's one-line report), 'idle', 'restarting',
// 'full', 'failed' or 'signal' (a short plain text).
'use strict';
(function () {
  const kMaxCols = 80, kMaxRows = 40, kMinCols = 20, kMinRows = 8;
  const kMaxTraceLines = 10000;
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

  // kep-web's transport. Messages to the server: "k" and the keys, or "r"
  // and the size as "COLS ROWS" (the first message starts the game). The
  // socket closes with 4000 + the game's exit status, 4300 for an idle
  // game, 1013 when the server is full.
  function serverTransport() {
    let socket = null;
    function send(message) {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(message);
    }
    return {
      kind: 'server',
      open(size, handlers) {
        const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
        socket = new WebSocket(scheme + location.host + '/play');
        socket.binaryType = 'arraybuffer';
        socket.onopen = () => {
          send('r' + size.cols + ' ' + size.rows);
          handlers.ready();
        };
        socket.onmessage = (event) => handlers.data(new Uint8Array(event.data));
        socket.onclose = (event) => {
          if (event.code >= 4000 && event.code <= 4255)
            handlers.end({kind: 'quit', detail: event.code - 4000});
          else if (event.code === 4300) handlers.end({kind: 'idle'});
          else if (event.code === 1013) handlers.end({kind: 'full'});
          else handlers.end({kind: 'failed'});
        };
      },
      send: (keys) => send('k' + keys),
      resize: (size) => send('r' + size.cols + ' ' + size.rows),
      close() { if (socket) socket.close(); },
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
    panel.addEventListener('toggle', () => fitWindow());
    transport.trace.onLine((line) => {
      if (lines.childNodes.length >= kMaxTraceLines) lines.firstChild.remove();
      lines.append(line + '\n');
    });
  }

  function fitWindow() {
    const room = fit.proposeDimensions();
    if (!room || !isFinite(room.cols) || !isFinite(room.rows)) return;
    const cols = Math.max(kMinCols, Math.min(kMaxCols, room.cols));
    const rows = Math.max(kMinRows, Math.min(kMaxRows, room.rows));
    if (cols !== term.cols || rows !== term.rows) term.resize(cols, rows);
  }

  function ended(reason) {
    let text;
    switch (reason.kind) {
      case 'quit': text = 'The game ended (status ' + reason.detail + ').'; break;
      case 'error':
        text = 'The game stopped (status 1): ' + reason.detail;
        break;
      case 'signal':
        text = 'The game ended: ' + reason.detail + '.';
        break;
      case 'idle':
        text = 'The game ended: no key was pressed for a long while.';
        break;
      case 'full':
        text = 'The server is full: every game is taken. Try again in a minute.';
        break;
      default: text = 'The connection to the game was lost.';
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
    transport.open({cols: term.cols, rows: term.rows}, {
      data: (text) => term.write(text),
      end: ended,
      ready: () => {},
    });
    term.focus();
  }

  term.onData((keys) => transport.send(keys));
  term.onResize((size) => transport.resize({cols: size.cols, rows: size.rows}));
  window.addEventListener('resize', fitWindow);
  again.addEventListener('click', play);
  fitWindow();
  play();
  // For the page's tests: the emulator, whose buffer holds the screen.
  window.kep = { term: term };
})();
