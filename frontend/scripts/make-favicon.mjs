// Writes public/favicon.ico: 16, 32 and 48 pixel images, 32 bits per pixel.
// Run by hand (node scripts/make-favicon.mjs) when the icon changes.
import { writeFileSync } from "node:fs";

const AMBER = [0x00, 0xb9, 0xf5, 0xff]; // BGRA
const DARK = [0x1a, 0x16, 0x17, 0xff];
const CLEAR = [0, 0, 0, 0];

// A rounded amber square holding a few dark points: a point cloud.
function pixel(x, y, n) {
  const u = (x + 0.5) / n;
  const v = (y + 0.5) / n;
  const r = 0.2;
  const cx = Math.min(Math.max(u, r), 1 - r);
  const cy = Math.min(Math.max(v, r), 1 - r);
  if (Math.hypot(u - cx, v - cy) > r) return CLEAR;
  const points = [
    [0.3, 0.68], [0.45, 0.5], [0.62, 0.36], [0.7, 0.66], [0.38, 0.3],
  ];
  for (const [px, py] of points) if (Math.hypot(u - px, v - py) < 0.085) return DARK;
  return AMBER;
}

function image(n) {
  const header = Buffer.alloc(40);
  header.writeUInt32LE(40, 0);
  header.writeInt32LE(n, 4);
  header.writeInt32LE(n * 2, 8); // colour and mask halves
  header.writeUInt16LE(1, 12);
  header.writeUInt16LE(32, 14);
  const colour = Buffer.alloc(n * n * 4);
  for (let y = 0; y < n; y++) {
    for (let x = 0; x < n; x++) {
      const row = n - 1 - y; // bottom-up rows
      Buffer.from(pixel(x, y, n)).copy(colour, (row * n + x) * 4);
    }
  }
  const maskRow = Math.ceil(n / 32) * 4;
  return Buffer.concat([header, colour, Buffer.alloc(maskRow * n)]);
}

const sizes = [16, 32, 48];
const images = sizes.map(image);
const dir = Buffer.alloc(6 + 16 * sizes.length);
dir.writeUInt16LE(0, 0);
dir.writeUInt16LE(1, 2);
dir.writeUInt16LE(sizes.length, 4);
let offset = dir.length;
sizes.forEach((n, i) => {
  const e = 6 + 16 * i;
  dir.writeUInt8(n, e);
  dir.writeUInt8(n, e + 1);
  dir.writeUInt16LE(1, e + 4);
  dir.writeUInt16LE(32, e + 6);
  dir.writeUInt32LE(images[i].length, e + 8);
  dir.writeUInt32LE(offset, e + 12);
  offset += images[i].length;
});
writeFileSync(new URL("../public/favicon.ico", import.meta.url), Buffer.concat([dir, ...images]));
