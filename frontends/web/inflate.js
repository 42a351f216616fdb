// SPDX-License-Identifier: MIT
// gunzip, synchronously: the page carries its WebAssembly module gzipped (a third of its size)
// and must have it before the page's load event, when the browser's own DecompressionStream,
// which only answers later, would be too late. A plain inflater after RFC 1951, as zlib's puff.
'use strict';
function rowscanGunzip(gz) {
  const FTEXT_HCRC = 2, FEXTRA = 4, FNAME = 8, FCOMMENT = 16;
  if (gz[0] !== 0x1F || gz[1] !== 0x8B || gz[2] !== 8) throw new Error('not gzip data');
  const flags = gz[3];
  let pos = 10;
  if (flags & FEXTRA) pos += 2 + (gz[pos] | gz[pos + 1] << 8);
  if (flags & FNAME) while (gz[pos++] !== 0);
  if (flags & FCOMMENT) while (gz[pos++] !== 0);
  if (flags & FTEXT_HCRC) pos += 2;
  const end = gz.length;
  const size = (gz[end - 4] | gz[end - 3] << 8 | gz[end - 2] << 16 | gz[end - 1] << 24) >>> 0;
  const out = new Uint8Array(size);
  let at = 0;
  let bitBuffer = 0, bitCount = 0;

  function bits(n) {
    while (bitCount < n) {
      if (pos >= end) throw new Error('gzip data cut short');
      bitBuffer |= gz[pos++] << bitCount;
      bitCount += 8;
    }
    const value = bitBuffer & ((1 << n) - 1);
    bitBuffer >>>= n;
    bitCount -= n;
    return value;
  }

  // A canonical Huffman code from its code lengths: how many codes of each length, and the
  // symbols in code order.
  function code(lengths) {
    const counts = new Uint16Array(16), offsets = new Uint16Array(16);
    const symbols = new Uint16Array(lengths.length);
    for (const length of lengths) counts[length]++;
    counts[0] = 0;
    for (let length = 1; length < 16; ++length) offsets[length] = offsets[length - 1] + counts[length - 1];
    lengths.forEach((length, symbol) => { if (length) symbols[offsets[length]++] = symbol; });
    return { counts, symbols };
  }

  function decode(huffman) {
    let value = 0, first = 0, index = 0;
    for (let length = 1; length < 16; ++length) {
      value |= bits(1);
      const count = huffman.counts[length];
      if (value < first + count) return huffman.symbols[index + value - first];
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    throw new Error('bad Huffman code in gzip data');
  }

  const LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67,
    83, 99, 115, 131, 163, 195, 227, 258];
  const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5,
    5, 5, 5, 0];
  const DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513,
    769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577];
  const DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10,
    11, 11, 12, 12, 13, 13];
  const CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

  function inflateBlock(lengths, distances) {
    for (;;) {
      const symbol = decode(lengths);
      if (symbol < 256) {
        out[at++] = symbol;
      } else if (symbol === 256) {
        return;
      } else {
        const l = symbol - 257;
        if (l >= 29) throw new Error('bad length in gzip data');
        const length = LENGTH_BASE[l] + bits(LENGTH_EXTRA[l]);
        const d = decode(distances);
        if (d >= 30) throw new Error('bad distance in gzip data');
        const distance = DISTANCE_BASE[d] + bits(DISTANCE_EXTRA[d]);
        if (distance > at || at + length > size) throw new Error('gzip data out of bounds');
        for (let i = 0; i < length; ++i, ++at) out[at] = out[at - distance];
      }
    }
  }

  function fixedCodes() {
    const lengths = new Array(288);
    lengths.fill(8, 0, 144).fill(9, 144, 256).fill(7, 256, 280).fill(8, 280, 288);
    return [code(lengths), code(new Array(30).fill(5))];
  }

  function dynamicCodes() {
    const literals = bits(5) + 257, distances = bits(5) + 1, codeLengths = bits(4) + 4;
    const lengthOfLengths = new Array(19).fill(0);
    for (let i = 0; i < codeLengths; ++i) lengthOfLengths[CODE_LENGTH_ORDER[i]] = bits(3);
    const lengthCode = code(lengthOfLengths);
    const lengths = [];
    while (lengths.length < literals + distances) {
      const symbol = decode(lengthCode);
      if (symbol < 16) {
        lengths.push(symbol);
      } else {
        let repeat, value = 0;
        if (symbol === 16) {
          if (!lengths.length) throw new Error('bad code lengths in gzip data');
          value = lengths[lengths.length - 1];
          repeat = 3 + bits(2);
        } else if (symbol === 17) {
          repeat = 3 + bits(3);
        } else {
          repeat = 11 + bits(7);
        }
        for (let i = 0; i < repeat; ++i) lengths.push(value);
      }
    }
    return [code(lengths.slice(0, literals)), code(lengths.slice(literals, literals + distances))];
  }

  let last;
  do {
    last = bits(1);
    const type = bits(2);
    if (type === 0) {
      bitBuffer = 0;
      bitCount = 0;
      const length = gz[pos] | gz[pos + 1] << 8;
      pos += 4;
      if (pos + length > end || at + length > size) throw new Error('gzip data out of bounds');
      out.set(gz.subarray(pos, pos + length), at);
      pos += length;
      at += length;
    } else if (type === 1 || type === 2) {
      const [lengths, distances] = type === 1 ? fixedCodes() : dynamicCodes();
      inflateBlock(lengths, distances);
    } else {
      throw new Error('bad block type in gzip data');
    }
  } while (!last);
  if (at !== size) throw new Error('gzip data of the wrong size');
  return out;
}
