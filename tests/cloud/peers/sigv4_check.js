// Checking AWS Signature Version 4 with the @smithy/signature-v4 reference.
'use strict';
const { SignatureV4 } = require('@smithy/signature-v4');
const { Sha256 } = require('@aws-crypto/sha256-js');
const { HttpRequest } = require('@smithy/protocol-http');

function signer(region, accessKeyId, secretAccessKey) {
  // S3 paths are signed as sent: no normalising, no second encoding.
  return new SignatureV4({ service: 's3', region, credentials: { accessKeyId, secretAccessKey },
    sha256: Sha256, uriEscapePath: false });
}

// "20130524T000000Z" → Date
function parseAmzDate(s) {
  const m = /^(\d{4})(\d{2})(\d{2})T(\d{2})(\d{2})(\d{2})Z$/.exec(s || '');
  if (!m) return null;
  return new Date(Date.UTC(+m[1], +m[2] - 1, +m[3], +m[4], +m[5], +m[6]));
}

// "a=1&b=%2F" → { a: '1', b: '/' } (decoded once)
function parseQuery(raw) {
  const out = {};
  if (!raw) return out;
  for (const part of raw.split('&')) {
    if (!part) continue;
    const eq = part.indexOf('=');
    const name = decodeURIComponent(eq < 0 ? part : part.slice(0, eq));
    out[name] = eq < 0 ? '' : decodeURIComponent(part.slice(eq + 1));
  }
  return out;
}

// The Authorization value smithy computes for a request.
async function authorization({ method, host, path, query, headers, region, accessKeyId, secretAccessKey, amzDate }) {
  const req = new HttpRequest({ method, protocol: 'https:', hostname: host, path, query, headers: { ...headers } });
  const signed = await signer(region, accessKeyId, secretAccessKey).sign(req, { signingDate: parseAmzDate(amzDate) });
  return signed.headers.authorization;
}

// The X-Amz-Signature smithy computes for a presigned GET.
async function presignSignature({ host, path, region, accessKeyId, secretAccessKey, amzDate, expires }) {
  const req = new HttpRequest({ method: 'GET', protocol: 'https:', hostname: host, path, query: {},
    headers: { host }, body: {} });
  const signed = await signer(region, accessKeyId, secretAccessKey).presign(req,
    { signingDate: parseAmzDate(amzDate), expiresIn: expires });
  return signed.query;
}

module.exports = { authorization, presignSignature, parseAmzDate, parseQuery };

// As a program: reads a JSON array of cases on stdin, prints the results.
if (require.main === module) {
  let input = '';
  process.stdin.on('data', (c) => { input += c; });
  process.stdin.on('end', async () => {
    const out = [];
    for (const c of JSON.parse(input)) {
      if (c.presign) out.push({ query: await presignSignature(c) });
      else out.push({ authorization: await authorization(c) });
    }
    process.stdout.write(JSON.stringify(out));
  });
}
