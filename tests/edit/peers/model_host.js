// HTTPS stand-in for the model host. Usage: node model_host.js CERT KEY FILE
//   GET /ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin  302 to /store/ggml-base.en.bin
//   GET /store/ggml-base.en.bin                               200 with FILE's bytes
// Requests must carry Host huggingface.co and the installer's User-Agent.
// Prints "listening <port>"; stops when stdin closes or after two minutes.
'use strict';
const https = require('https');
const fs = require('fs');

const [cert, key, file] = process.argv.slice(2);
const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  if (req.headers.host !== 'huggingface.co' || req.headers['user-agent'] !== 'Dulo-Whisper-Setup') {
    res.writeHead(400);
    res.end('unexpected host or user agent');
  } else if (req.url === '/ggerganov/whisper.cpp/resolve/main/ggml-base.en.bin') {
    res.writeHead(302, { Location: '/store/ggml-base.en.bin' });
    res.end();
  } else if (req.url === '/store/ggml-base.en.bin') {
    const body = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
    res.end(body);
  } else {
    res.writeHead(404);
    res.end('not found');
  }
});
server.listen(0, '127.0.0.1', () => process.stdout.write(`listening ${server.address().port}\n`));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 120000);
