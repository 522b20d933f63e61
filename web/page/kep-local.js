// The published page's transport: the game itself, compiled to WebAssembly
// (kep-engine.js, the factory KepEngine), running in this tab with the story
// the page carries (window.KepStory: each story file's bytes as a string of
// character codes 0-255). Nothing is fetched and nothing is kept: every
// open() starts a new game from its title, as a new run of the terminal
// game does, so episode 4 is locked again.
//
// It defines window.KepLocalTransport before the page script runs; the page
// script (kep-web.js) then plays through it instead of a WebSocket.
'use strict';
(function () {
  const kStoryFiles = ['story-start.dat', 'story.dat', 'story-text.dat',
                       'story-choice.dat'];
  const kMaxTraceQueue = 64 * 1024;  // lines kept until the panel listens
  const kMaxPendingKeys = 64 * 1024;  // bytes typed ahead of the game; a
                                      // flood past it is dropped

  function bytesOf(text) {
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
    return bytes;
  }

  function latin1(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 8192)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 8192));
    return text;
  }

  window.KepLocalTransport = function () {
    const encoder = new TextEncoder();
    const traceListeners = [];
    const traceQueue = [];
    let game = null;  // the running game's page object (Module.kepPage)

    function traceLine(line) {
      if (traceListeners.length === 0) {
        if (traceQueue.length < kMaxTraceQueue) traceQueue.push(line);
        return;
      }
      for (const listener of traceListeners) listener(line);
    }

    // What the engine asks of the page while one game runs.
    function newGame(size, handlers) {
      let keys = [];
      let pending = 0;  // bytes in keys
      let wake = null;
      let over = false;
      const page = {
        cols: size.cols,
        rows: size.rows,
        gone: false,
        write(bytes) {
          if (!page.gone) handlers.data(latin1(bytes));
        },
        wait() {
          if (page.gone) return Promise.resolve(false);
          return new Promise((resolve) => { wake = resolve; });
        },
        takeKeys() {
          const taken = keys;
          keys = [];
          pending = 0;
          let length = 0;
          for (const k of taken) length += k.length;
          const all = new Uint8Array(length);
          let at = 0;
          for (const k of taken) { all.set(k, at); at += k.length; }
          return all;
        },
        trace(line) {
          if (!page.gone) traceLine(line);
        },
        end(kind, status, report) {
          if (over) return;
          over = true;
          if (page.gone) return;
          page.gone = true;
          handlers.end({
            kind: kind,
            status: status,
            detail: kind === 'quit' ? status
                  : kind === 'signal'
                  ? report.replace(/^kep: /, '') + ' (status ' + status + ')'
                  : report,
          });
        },
        // From the transport: the page's side of the game.
        poke() {
          if (wake) { const w = wake; wake = null; w(!page.gone); }
        },
        type(bytes) {
          if (pending + bytes.length > kMaxPendingKeys) return;
          keys.push(bytes);
          pending += bytes.length;
          page.poke();
        },
        leave() { page.gone = true; page.poke(); },
      };
      return page;
    }

    function story() {
      const files = window.KepStory || {};
      return kStoryFiles.filter((name) => typeof files[name] === 'string')
          .map((name) => [name, bytesOf(files[name])]);
    }

    // The engine is compiled and made ready as soon as this script runs,
    // while the page builds its terminal, so the first game starts at once;
    // each later game gets a fresh one.
    const prepare = () => KepEngine({
      noInitialRun: true,
      print: () => {},
      printErr: () => {},
    });
    let prepared = prepare();

    const transport = {
      kind: 'local',
      trace: {
        onLine(listener) {
          traceListeners.push(listener);
          for (const line of traceQueue.splice(0)) listener(line);
        },
      },
      open(size, handlers) {
        if (game) game.leave();
        const page = newGame(size, handlers);
        game = page;
        const engine = prepared || prepare();
        prepared = null;
        engine.then((module) => {
          if (page.gone) return;
          module.kepPage = page;
          module.FS.mkdir('/data');
          for (const [name, bytes] of story())
            module.FS.writeFile('/data/' + name, bytes);
          handlers.ready();
          module.callMain([]);
        }).catch((error) => {
          page.end('error', 1, 'kep: the game could not start in this ' +
                               'browser: ' + error);
        });
      },
      send(text) {
        if (game && !game.gone) game.type(encoder.encode(text));
      },
      resize(size) {
        if (!game) return;
        game.cols = size.cols;
        game.rows = size.rows;
        game.poke();
      },
      close() {
        if (game) game.leave();
        game = null;
      },
    };
    return transport;
  };
})();
