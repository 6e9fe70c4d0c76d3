"""Pictures of the virtual display for the player's-eye checks: reads the X
root window as `xwd -root` writes it, and writes it as a PNG, with only the
standard library (the checks must not need an imaging package)."""

import struct
import subprocess
import zlib


class Picture:
    """An RGB picture: width, height and rows of (r, g, b) bytes."""

    def __init__(self, width, height, rgb):
        self.width = width
        self.height = height
        self.rgb = rgb  # bytes, 3 per pixel, row after row

    def pixel(self, x, y):
        i = 3 * (y * self.width + x)
        return self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def pixels(self, box):
        """Every (r, g, b) inside box = (x0, y0, x1, y1), ends excluded."""
        x0, y0, x1, y1 = box
        for y in range(max(0, y0), min(self.height, y1)):
            row = 3 * y * self.width
            for x in range(max(0, x0), min(self.width, x1)):
                i = row + 3 * x
                yield self.rgb[i], self.rgb[i + 1], self.rgb[i + 2]

    def write_png(self, path):
        raw = bytearray()
        stride = 3 * self.width
        for y in range(self.height):
            raw.append(0)
            raw += self.rgb[y * stride:(y + 1) * stride]

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(bytes(raw), 6)))
            f.write(chunk(b"IEND", b""))


def _shift_and_bits(mask):
    shift = 0
    while mask and not mask & 1:
        mask >>= 1
        shift += 1
    bits = 0
    while mask & 1:
        mask >>= 1
        bits += 1
    return shift, bits


def parse_xwd(data):
    """A ZPixmap of 24 or 32 bits per pixel with true-colour masks, as Xvfb's
    24-bit screens give."""
    (header_size, _version, pixmap_format, _depth, width, height, _xoffset, byte_order, _unit, _unit_order,
     _pad, bits_per_pixel, bytes_per_line, _visual_class, red_mask, green_mask, blue_mask, _bits_per_rgb,
     _entries, ncolors) = struct.unpack(">20I", data[:80])
    if pixmap_format != 2 or bits_per_pixel not in (24, 32):
        raise ValueError(f"unsupported xwd picture: format {pixmap_format}, {bits_per_pixel} bits per pixel")
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    order = "little" if byte_order == 0 else "big"
    channels = [_shift_and_bits(m) for m in (red_mask, green_mask, blue_mask)]
    rgb = bytearray(3 * width * height)
    if step == 4 and bytes_per_line == 4 * width and [c[1] for c in channels] == [8, 8, 8]:
        # The usual Xvfb layout: whole bytes per channel, no row padding.
        pixels = data[start:start + 4 * width * height]
        for k, (shift, _bits) in enumerate(channels):
            byte = shift // 8 if order == "little" else 3 - shift // 8
            rgb[k::3] = pixels[byte::4]
        return Picture(width, height, bytes(rgb))
    o = 0
    for y in range(height):
        row = start + y * bytes_per_line
        for x in range(width):
            i = row + step * x
            value = int.from_bytes(data[i:i + step], order)
            for shift, bits in channels:
                c = (value >> shift) & ((1 << bits) - 1)
                rgb[o] = c if bits == 8 else (c * 255) // ((1 << bits) - 1)
                o += 1
    return Picture(width, height, bytes(rgb))


def grab_screen(display=None):
    """The whole root window of the current display, now."""
    env = None
    if display:
        import os
        env = dict(os.environ, DISPLAY=display)
    data = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True, env=env).stdout
    return parse_xwd(data)
