// Draws the app icon (the same picture as public/brand/icon.svg) as a PNG, 256 px unless a
// size is given:
//   node scripts/make-icon.mjs public/brand/icon.png
//   node scripts/make-icon.mjs public/brand/icon-512.png 512
import { deflateSync } from 'node:zlib';
import { writeFileSync } from 'node:fs';

const SIZE = Number(process.argv[3] ?? 256);
const S = SIZE / 64;
const pixels = Buffer.alloc(SIZE * SIZE * 4);

function hex(colour) {
  return [1, 3, 5].map((i) => parseInt(colour.slice(i, i + 2), 16));
}

// Rounded rectangle in the SVG's 64-unit space, with 4x4 supersampling at the edges.
function rect(x, y, w, h, r, colour) {
  const [cr, cg, cb] = hex(colour);
  for (let py = Math.floor(y * S); py < Math.ceil((y + h) * S); ++py) {
    for (let px = Math.floor(x * S); px < Math.ceil((x + w) * S); ++px) {
      let covered = 0;
      for (let sy = 0; sy < 4; ++sy)
        for (let sx = 0; sx < 4; ++sx) {
          const ux = (px + (sx + 0.5) / 4) / S;
          const uy = (py + (sy + 0.5) / 4) / S;
          const dx = Math.max(x + r - ux, 0, ux - (x + w - r));
          const dy = Math.max(y + r - uy, 0, uy - (y + h - r));
          if (ux >= x && ux <= x + w && uy >= y && uy <= y + h && dx * dx + dy * dy <= r * r) ++covered;
        }
      if (!covered) continue;
      const a = covered / 16;
      const i = (py * SIZE + px) * 4;
      const under = pixels[i + 3] / 255;
      pixels[i] = Math.round(cr * a + pixels[i] * (1 - a));
      pixels[i + 1] = Math.round(cg * a + pixels[i + 1] * (1 - a));
      pixels[i + 2] = Math.round(cb * a + pixels[i + 2] * (1 - a));
      pixels[i + 3] = Math.round(255 * (a + under * (1 - a)));
    }
  }
}

rect(2, 2, 60, 60, 12, '#1a1e23');
for (const x of [18, 32, 46]) rect(x - 2, 10, 4, 44, 2, '#0b0d10');
rect(11, 32, 14, 8, 2, '#3fa9f5');
rect(25, 18, 14, 8, 2, '#e8ebef');
rect(39, 40, 14, 8, 2, '#3ccf5a');

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(buffer) {
  let c = 0xffffffff;
  for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(SIZE, 0);
header.writeUInt32BE(SIZE, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
const rows = Buffer.alloc(SIZE * (SIZE * 4 + 1));
for (let y = 0; y < SIZE; ++y) pixels.copy(rows, y * (SIZE * 4 + 1) + 1, y * SIZE * 4, (y + 1) * SIZE * 4);
const png = Buffer.concat([
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
  chunk('IHDR', header),
  chunk('IDAT', deflateSync(rows, { level: 9 })),
  chunk('IEND', Buffer.alloc(0)),
]);
writeFileSync(process.argv[2] ?? 'public/brand/icon.png', png);
