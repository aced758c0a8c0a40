// An HTTPS peer that records every request and answers from a script: stands
// in for the share registry and for Discord's webhook endpoint.
//
// Usage: node recording_peer.js CERT KEY
// Control: POST /__control/script [{status, body or bodyBase64, headers}] queues answers
// (the default answer is 204 with no body); GET /__control/log answers the
// recorded requests [{method, url, headers, body (base64)}].
// Prints "listening <port>"; stops when stdin closes or after ten minutes.
'use strict';
const https = require('https');
const fs = require('fs');

const [cert, key] = process.argv.slice(2);
const script = [];
const log = [];

const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    if (req.url === '/__control/script') {
      script.push(...JSON.parse(body.toString()));
      res.writeHead(204);
      return res.end();
    }
    if (req.url === '/__control/log') {
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.end(JSON.stringify(log));
    }
    log.push({ method: req.method, url: req.url, headers: req.headers, body: body.toString('base64') });
    const answer = script.length ? script.shift() : { status: 204 };
    res.writeHead(answer.status, answer.headers || {});
    res.end(answer.bodyBase64 ? Buffer.from(answer.bodyBase64, 'base64') : (answer.body || ''));
  });
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`listening ${server.address().port}\n`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 600000);
