// Loaded into the stand-in viewer by the startup benchmark (NODE_OPTIONS=
// "--require <this file>"): appends to $ORVANE_BENCH_RECORD, in the fake
// viewer's record format (NUL-terminated "kind=value"), "listening=<ns>" when
// an HTTP server of the process starts listening and, for every request it
// gets, "request=<ns> <request line> ua=<User-Agent>". The moments come from
// process.hrtime.bigint(), which reads CLOCK_MONOTONIC on Linux: the
// benchmark's clock.
'use strict';

const fs = require('node:fs');
const http = require('node:http');

const recordPath = process.env.ORVANE_BENCH_RECORD;
if (recordPath) {
  const record = fs.openSync(recordPath, 'a');
  const write = (kind, value) => fs.writeSync(record, `${kind}=${value}\0`);
  const createServer = http.createServer;
  http.createServer = function (...args) {
    const server = createServer.apply(this, args);
    server.once('listening', () => write('listening', process.hrtime.bigint()));
    server.prependListener('request', (request) => {
      const at = process.hrtime.bigint();
      const agent = request.headers['user-agent'] ?? '';
      write('request', `${at} ${request.method} ${request.url} HTTP/${request.httpVersion} ua=${agent}`);
    });
    return server;
  };
}
