#!/usr/bin/env python3
"""Draws the Kelvora icon (a rounded tile with a small point cloud over a
terrain line) at every size the bundle needs, with the standard library only.

Run from this folder: python3 draw_icon.py
Writes 32x32.png, 128x128.png, 128x128@2x.png, icon.ico, icon.icns and
32x32.rgba (the raw 32x32 RGBA pixels the program embeds as its window icon).
"""
import math
import struct
import zlib


def lerp(a, b, t):
    return a + (b - a) * t


def coverage_rounded_square(x, y, size, radius):
    # Signed distance to a rounded square, turned into a 1-pixel anti-aliased edge.
    half = size / 2
    qx = abs(x - half) - (half - radius)
    qy = abs(y - half) - (half - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return min(max(0.5 - outside, 0.0), 1.0)


# Points of the cloud in unit coordinates: a deterministic scatter above a ridge.
def cloud_points():
    pts = []
    seed = 12345
    for _ in range(90):
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        u = seed / 0x7FFFFFFF
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
        v = seed / 0x7FFFFFFF
        x = 0.18 + 0.64 * u
        ridge = 0.68 - 0.16 * math.sin(x * math.pi * 1.6 + 0.4)
        y = ridge - 0.42 * v * v
        pts.append((x, y, v))
    return pts


POINTS = cloud_points()


def render(size):
    ss = 4  # supersampling per axis
    rgba = bytearray(size * size * 4)
    dot_r = max(size * 0.028, 0.6)
    for py in range(size):
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(ss):
                for sx in range(ss):
                    x = px + (sx + 0.5) / ss
                    y = py + (sy + 0.5) / ss
                    a = coverage_rounded_square(x, y, size, size * 0.22)
                    if a <= 0:
                        continue
                    ux, uy = x / size, y / size
                    # Deep teal to indigo background.
                    t = (ux + uy) / 2
                    col = [lerp(14, 38, t), lerp(116, 52, t), lerp(130, 140, t)]
                    ridge = 0.68 - 0.16 * math.sin(ux * math.pi * 1.6 + 0.4)
                    if uy > ridge:  # ground below the ridge line
                        col = [lerp(c, 10, 0.55) for c in col]
                    for (cx, cy, h) in POINTS:
                        d = math.hypot(x - cx * size, y - cy * size)
                        if d < dot_r:
                            col = [lerp(250, 255, h), lerp(200, 240, h), lerp(60, 170, h)]
                            break
                    acc[0] += col[0] * a
                    acc[1] += col[1] * a
                    acc[2] += col[2] * a
                    acc[3] += a
            n = ss * ss
            i = (py * size + px) * 4
            alpha = acc[3] / n
            if alpha > 0:
                for c in range(3):
                    rgba[i + c] = int(round(acc[c] / acc[3]))
            rgba[i + 3] = int(round(alpha * 255))
    return bytes(rgba)


def png(size, rgba):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + rgba[y * size * 4:(y + 1) * size * 4] for y in range(size))
    ihdr = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(images):
    # PNG-compressed entries, as every current reader accepts.
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    return header + entries + blobs


def icns(images):
    body = b""
    for kind, data in images:
        body += kind + struct.pack(">I", len(data) + 8) + data
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    sizes = {s: render(s) for s in (16, 32, 48, 128, 256)}
    pngs = {s: png(s, px) for s, px in sizes.items()}
    files = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.ico": ico([(16, pngs[16]), (32, pngs[32]), (48, pngs[48]), (256, pngs[256])]),
        "icon.icns": icns([(b"ic07", pngs[128]), (b"ic08", pngs[256])]),
        "32x32.rgba": sizes[32],
    }
    for name, data in files.items():
        with open(name, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
