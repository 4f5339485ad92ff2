#!/usr/bin/env python3
"""Writes the PCX test pictures of this folder with a run-length coder of its own.

Pixels follow fixed formulas that the tests compute again:
  8-bit:  index(x, y) = (x * 37 + y * 11) % 256, palette entry i = (i, 255 - i, i * 7 % 256)
  1-bit:  bit(x, y) = 1 when (x + y) % 3 == 0, palette 0 = (10, 20, 30), 1 = (200, 210, 220)
  24-bit: (r, g, b) = ((x * 40 + y) % 256, (y * 50 + x) % 256, (x * y * 13) % 256)
The "padded" files code every plane line with BytesPerLine rounded up to an even count,
the padding bytes being 0x77, as some other programs write them.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def rle(line):
    out = bytearray()
    i = 0
    while i < len(line):
        v = line[i]
        n = 1
        while i + n < len(line) and line[i + n] == v and n < 63:
            n += 1
        if n > 1 or v >= 0xC0:
            out += bytes([0xC0 + n, v])
        else:
            out.append(v)
        i += n
    return bytes(out)


def header(bpp, planes, width, height, bytes_per_line):
    h = struct.pack('<BBBBHHHHHH', 10, 5, 1, bpp, 0, 0, width - 1, height - 1, 72, 72)
    h += bytes(48) + bytes([0, planes]) + struct.pack('<HH', bytes_per_line, 1)
    return h + bytes(128 - len(h))


def pad(line, length):
    return bytes(line) + bytes([0x77]) * (length - len(line))


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


def palette8():
    return bytes([12]) + b''.join(bytes([i, 255 - i, i * 7 % 256]) for i in range(256))


def palette1():
    return bytes([12, 10, 20, 30, 200, 210, 220]) + bytes(769 - 7)


def gray8(width, height, padded):
    bpl = width + (width % 2 if padded else 0)
    data = b''.join(rle(pad([(x * 37 + y * 11) % 256 for x in range(width)], bpl)) for y in range(height))
    return header(8, 1, width, height, bpl) + data + palette8()


def mono(width, height, padded):
    nbytes = (width + 7) // 8
    bpl = nbytes + (nbytes % 2 if padded else 0)
    data = b''
    for y in range(height):
        line = bytearray(nbytes)
        for x in range(width):
            if (x + y) % 3 == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        data += rle(pad(line, bpl))
    return header(1, 1, width, height, bpl) + data + palette1()


def rgb24(width, height, padded):
    bpl = width + (width % 2 if padded else 0)
    data = b''
    for y in range(height):
        data += rle(pad([(x * 40 + y) % 256 for x in range(width)], bpl))
        data += rle(pad([(y * 50 + x) % 256 for x in range(width)], bpl))
        data += rle(pad([(x * y * 13) % 256 for x in range(width)], bpl))
    return header(8, 3, width, height, bpl) + data


if __name__ == '__main__':
    write('gray8_5x3.pcx', gray8(5, 3, False))
    write('gray8_5x3_padded.pcx', gray8(5, 3, True))
    write('mono_10x4.pcx', mono(10, 4, False))
    write('mono_20x4_padded.pcx', mono(20, 4, True))
    write('rgb24_7x5.pcx', rgb24(7, 5, False))
    write('rgb24_7x5_padded.pcx', rgb24(7, 5, True))
