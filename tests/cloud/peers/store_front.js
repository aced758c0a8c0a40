// A checking HTTPS front for an s3rver store. Every request must carry a valid
// AWS Signature Version 4 (recomputed with @smithy/signature-v4) and, for a
// body, a matching x-amz-content-sha256; a wrong one is refused with 403
// SignatureDoesNotMatch (or 400) and never reaches the store.
//
// Usage: node store_front.js CERT KEY DATA_DIR BUCKET...
// Control (unsigned): POST /__control/script [{status, body or bodyBase64, headers}] answers
// the next signed requests with those instead of the store; GET /__control/log
// lists what arrived.
// Prints "listening <port>"; stops when stdin closes or after ten minutes.
'use strict';
const https = require('https');
const http = require('http');
const fs = require('fs');
const crypto = require('crypto');
const S3rver = require('s3rver');
const { authorization, presignSignature, parseAmzDate, parseQuery } = require('./sigv4_check.js');

const [cert, key, dataDir, ...buckets] = process.argv.slice(2);
const secrets = { S3RVER: 'S3RVER' };
const script = [];
const log = [];
let refused = 0;

function xmlError(res, status, code) {
  res.writeHead(status, { 'Content-Type': 'application/xml' });
  res.end(`<?xml version="1.0" encoding="UTF-8"?><Error><Code>${code}</Code></Error>`);
}

async function verify(req, body) {
  const [rawPath, rawQuery] = req.url.split('?', 2);
  const query = parseQuery(rawQuery);
  const host = req.headers.host;
  if (query['X-Amz-Signature']) {
    const m = /^([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request$/.exec(query['X-Amz-Credential'] || '');
    if (!m || !secrets[m[1]] || query['X-Amz-SignedHeaders'] !== 'host') return false;
    const expected = await presignSignature({ host, path: rawPath, region: m[3], accessKeyId: m[1],
      secretAccessKey: secrets[m[1]], amzDate: query['X-Amz-Date'], expires: Number(query['X-Amz-Expires']) });
    return expected['X-Amz-Signature'] === query['X-Amz-Signature'];
  }
  const auth = req.headers.authorization || '';
  const m = /^AWS4-HMAC-SHA256 Credential=([^/]+)\/(\d{8})\/([^/]+)\/s3\/aws4_request, SignedHeaders=([^,]+), Signature=[0-9a-f]{64}$/.exec(auth);
  if (!m || !secrets[m[1]] || !parseAmzDate(req.headers['x-amz-date'])) return false;
  const headers = {};
  for (const name of m[4].split(';')) {
    if (req.headers[name] === undefined) return false;
    headers[name] = req.headers[name];
  }
  const expected = await authorization({ method: req.method, host, path: rawPath, query, headers, region: m[3],
    accessKeyId: m[1], secretAccessKey: secrets[m[1]], amzDate: req.headers['x-amz-date'] });
  return expected === auth;
}

function forward(req, res, body) {
  const up = http.request({ host: '127.0.0.1', port: store.port, method: req.method, path: req.url,
    headers: req.headers }, (upRes) => {
    res.writeHead(upRes.statusCode, upRes.headers);
    upRes.pipe(res);
  });
  up.on('error', () => xmlError(res, 502, 'BadGateway'));
  up.end(body);
}

const store = {};
const server = https.createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, (req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', async () => {
    const body = Buffer.concat(chunks);
    if (req.url.startsWith('/__control/')) {
      if (req.url === '/__control/script') {
        script.push(...JSON.parse(body.toString()));
        res.writeHead(204);
        return res.end();
      }
      res.writeHead(200, { 'Content-Type': 'application/json' });
      return res.end(JSON.stringify({ requests: log, refused }));
    }
    const entry = { method: req.method, url: req.url, headers: req.headers, bodyLength: body.length };
    log.push(entry);
    entry.verified = await verify(req, body).catch(() => false);
    if (!entry.verified) {
      refused++;
      return xmlError(res, 403, 'SignatureDoesNotMatch');
    }
    const declared = req.headers['x-amz-content-sha256'];
    if (declared && declared !== 'UNSIGNED-PAYLOAD' &&
        declared !== crypto.createHash('sha256').update(body).digest('hex')) {
      refused++;
      entry.verified = false;
      return xmlError(res, 400, 'XAmzContentSHA256Mismatch');
    }
    if (script.length) {
      const canned = script.shift();
      res.writeHead(canned.status, canned.headers || {});
      return res.end(canned.bodyBase64 ? Buffer.from(canned.bodyBase64, 'base64') : (canned.body || ''));
    }
    forward(req, res, body);
  });
});

(async () => {
  const s3 = new S3rver({ port: 0, address: '127.0.0.1', silent: true, directory: dataDir,
    configureBuckets: buckets.map((name) => ({ name, configs: [] })) });
  const addr = await s3.run();
  store.port = addr.port;
  server.listen(0, '127.0.0.1', () => process.stdout.write(`listening ${server.address().port}\n`));
})();
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
setTimeout(() => process.exit(0), 600000);
