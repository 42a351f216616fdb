// SPDX-License-Identifier: MIT
// The page's gunzip against zlib's gzip, over every kind of deflate block: stored (data that does
// not compress), fixed and dynamic Huffman codes, long matches across block ends, nothing at all,
// and the page's own module; damaged data is refused, never read past its end.
//   node inflate_test.js INFLATE_JS [FILE...]
'use strict';
const assert = require('assert');
const crypto = require('crypto');
const fs = require('fs');
const vm = require('vm');
const zlib = require('zlib');

const context = {};
vm.runInNewContext(`${fs.readFileSync(process.argv[2], 'utf8')}; this.gunzip = rowscanGunzip;`, context);
const { gunzip } = context;

const random = crypto.randomBytes(100000);
const text = Buffer.from('Down/Up: scroll  PgDn/PgUp: faster  Esc: quit\n'.repeat(3000));
const cases = [
  { name: 'nothing', data: Buffer.alloc(0) },
  { name: 'one byte', data: Buffer.from('x') },
  { name: 'random, stored blocks', data: random, options: { level: 1 } },
  { name: 'text, fixed codes', data: text, options: { strategy: zlib.constants.Z_FIXED } },
  { name: 'text, dynamic codes', data: text, options: { level: 9 } },
  { name: 'runs of one byte', data: Buffer.alloc(300000, 0x20), options: { level: 9 } },
  { name: 'text and random mixed', data: Buffer.concat([text, random.subarray(0, 5000), text]) },
  ...process.argv.slice(3).map((file) => ({ name: file, data: fs.readFileSync(file), options: { level: 9 } })),
];
for (const c of cases) {
  const gz = zlib.gzipSync(c.data, c.options);
  const out = gunzip(new Uint8Array(gz));
  assert.ok(Buffer.from(out).equals(c.data), `${c.name}: differs`);
}

const gz = zlib.gzipSync(text);
const damaged = [
  { name: 'cut short', bytes: gz.subarray(0, gz.length - 40) },
  { name: 'not gzip', bytes: Buffer.from('<!DOCTYPE html>') },
  { name: 'block type 3', bytes: Buffer.concat([gz.subarray(0, 10), Buffer.from([0x07]), gz.subarray(gz.length - 8)]) },
];
for (const d of damaged) {
  assert.throws(() => gunzip(new Uint8Array(d.bytes)), (e) => /gzip|Huffman/.test(e.message), `${d.name}: accepted`);
}
console.log(`inflate: ${cases.length} streams inflated, ${damaged.length} damaged ones refused`);
