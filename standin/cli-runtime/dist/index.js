#!/usr/bin/env node
// STAND-IN for the Orvane command-line tool. It is not the real tool and not
// part of the desktop app: it lets the app and its tests run a viewer without
// the real one installed. It does the least the app relies on:
//
//   viewer --port N [--no-open]  serve a small page on 127.0.0.1:N only; every
//                                answer carries "x-orvane-local-only: true";
//                                SIGTERM (or SIGINT) closes the server, exit 0
//   --help                       usage on stdout
//   --version                    a version line on stdout
//
// Anything else prints the usage on stderr and exits with status 2.
// No dependencies beyond Node.js itself.
'use strict';

const http = require('node:http');

const NAME = 'orvane';
const STANDIN_VERSION = '0.0.0-standin';
const HOST = '127.0.0.1';
const USAGE = `usage: ${NAME} viewer --port PORT [--no-open]
       ${NAME} --help
       ${NAME} --version

A stand-in for the Orvane command-line tool. "viewer" serves a small page on
${HOST}:PORT (PORT from 1 to 65535) until it gets SIGTERM; it never opens a browser.
`;

function usageError(message) {
  process.stderr.write(`${NAME}: ${message}\n${USAGE}`);
  process.exit(2);
}

// The port from "--port N" or "--port=N": decimal digits, 1 to 65535.
function parseViewerArgs(args) {
  let port = null;
  for (let i = 0; i < args.length; i++) {
    const arg = args[i];
    if (arg === '--no-open') continue;
    let value;
    if (arg === '--port') {
      value = args[++i];
    } else if (arg.startsWith('--port=')) {
      value = arg.slice('--port='.length);
    } else {
      usageError(`unknown viewer option: ${arg}`);
    }
    if (value === undefined || !/^[0-9]{1,5}$/.test(value) || Number(value) < 1 || Number(value) > 65535) {
      usageError(`invalid port: ${value === undefined ? '(missing)' : value}`);
    }
    port = Number(value);
  }
  if (port === null) usageError('viewer needs --port');
  return port;
}

function escapeHtml(text) {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

function page(port) {
  const version = process.env.ORVANE_DESKTOP_APP_VERSION;
  const assets = process.env.ORVANE_PGLITE_ASSETS;
  return `<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="color-scheme" content="light dark">
<title>Orvane viewer (stand-in)</title>
<style>body { margin: 56px 64px; font: 15px/1.5 system-ui, sans-serif; }</style>
</head>
<body>
<h1>Orvane viewer</h1>
<p>This is a stand-in viewer, not the real Orvane command-line tool.</p>
<ul>
<li>Port: ${port}</li>
<li>Desktop app version: ${version ? escapeHtml(version) : 'not set'}</li>
<li>Database assets (ORVANE_PGLITE_ASSETS): ${assets ? 'set' : 'not set'}</li>
</ul>
</body>
</html>
`;
}

function viewer(port) {
  const body = page(port);
  const server = http.createServer((request, response) => {
    const found = request.url === '/' || request.url === '/index.html';
    const text = found ? body : 'not found\n';
    response.writeHead(found ? 200 : 404, {
      'x-orvane-local-only': 'true',
      'content-type': found ? 'text/html; charset=utf-8' : 'text/plain; charset=utf-8',
      'content-length': Buffer.byteLength(text),
      'cache-control': 'no-store',
    });
    response.end(request.method === 'HEAD' ? undefined : text);
  });

  server.on('error', (error) => {
    process.stderr.write(`${NAME}: cannot serve on ${HOST}:${port}: ${error.message}\n`);
    process.exit(1);
  });

  const stop = () => {
    server.close(() => process.exit(0));
    server.closeAllConnections();
  };
  process.once('SIGTERM', stop);
  process.once('SIGINT', stop);

  server.listen(port, HOST);
}

function main(args) {
  const [command, ...rest] = args;
  if (command === '--help' || command === '-h' || command === 'help') {
    process.stdout.write(USAGE);
  } else if (command === '--version') {
    process.stdout.write(`${NAME} ${STANDIN_VERSION} (stand-in)\n`);
  } else if (command === 'viewer') {
    viewer(parseViewerArgs(rest));
  } else {
    usageError(command === undefined ? 'missing command' : `unknown command: ${command}`);
  }
}

main(process.argv.slice(2));
