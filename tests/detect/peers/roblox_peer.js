// HTTPS stand-in for the Roblox web API. Usage: node roblox_peer.js CERT KEY MODE
//   MODE "answer": /universes/v1/places/{id}/universe -> {"universeId": id * 10}
//                  /v1/games?universeIds={u}          -> {"data": [{"name": "Place {u}"}]}
//   MODE "stall":  accepts every request and never answers.
// Prints "listening <port>"; stops when stdin closes or after two minutes.
'use strict';
const https = require('https');
const fs = require('fs');

const [cert, key, mode] = process.argv.slice(2);
const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  if (mode === 'stall') return;
  const place = req.url.match(/^\/universes\/v1\/places\/(\d+)\/universe$/);
  const games = req.url.match(/^\/v1\/games\?universeIds=(\d+)$/);
  res.setHeader('Content-Type', 'application/json');
  if (place && req.headers.host === 'apis.roblox.com') {
    res.end(JSON.stringify({ universeId: Number(place[1]) * 10 }));
  } else if (games && req.headers.host === 'games.roblox.com') {
    res.end(JSON.stringify({ data: [{ id: Number(games[1]), name: `Place ${games[1]}` }] }));
  } else {
    res.statusCode = 404;
    res.end('{"errors": []}');
  }
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`listening ${server.address().port}\n`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 120000);
