// HTTPS peer for the HTTP client tests. Usage: node echo_peer.js CERT KEY
//   /echo...        200 with a JSON description of the request as received
//   /status/NNN     answers status NNN (302 with a Location header)
//   /big/N          200 with N bytes of "x"
//   /stall          never answers
//   /slow-answer/MS reads the whole body, then answers 200 after MS ms
//   /stop-reading   reads nothing of the body and never answers
//   /cut-off        200 announcing 100000 bytes, sends 3 and closes
// Prints "listening <port>"; stops when stdin closes or after two minutes.
'use strict';
const https = require('https');
const fs = require('fs');

const [cert, key] = process.argv.slice(2);
const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  if (req.url === '/stop-reading') {
    req.pause();
    return;
  }
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    if (req.url.startsWith('/status/')) {
      const status = Number(req.url.slice(8));
      const headers = status === 302 ? { Location: '/echo/redirected' } : {};
      res.writeHead(status, headers);
      res.end(`status ${status}`);
    } else if (req.url.startsWith('/big/')) {
      res.writeHead(200, { 'Content-Type': 'text/plain' });
      res.end('x'.repeat(Number(req.url.slice(5))));
    } else if (req.url.startsWith('/slow-answer/')) {
      setTimeout(() => {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.end(`stored ${body.length}`);
      }, Number(req.url.slice(13)));
    } else if (req.url === '/cut-off') {
      res.writeHead(200, { 'Content-Type': 'text/plain', 'Content-Length': '100000' });
      res.write('abc', () => res.destroy());
    } else if (req.url === '/stall') {
      // keep the connection open without answering
    } else {
      res.writeHead(200, { 'Content-Type': 'application/json', 'X-Peer': 'Echo' });
      res.end(JSON.stringify({
        method: req.method,
        url: req.url,
        headers: req.headers,
        body: body.toString('latin1'),
      }));
    }
  });
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`listening ${server.address().port}\n`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 120000);
