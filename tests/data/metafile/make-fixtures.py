#!/usr/bin/env python3
"""Writes the metafile test pictures of this folder from the published record layouts
of Windows metafiles (WMF, with the placeable header) and enhanced metafiles (EMF).

Both draw the same 64 x 48 pixel picture on nothing (the reader's background shows):
a red rectangle over the left half (x 0..31) and a blue ellipse inside x 36..59, y 8..39,
without outlines.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
RED = (255, 0, 0)
BLUE = (0, 0, 255)


def colorref(rgb):
    return struct.pack('<BBBB', rgb[0], rgb[1], rgb[2], 0)


def wmf_record(function, params=b''):
    assert len(params) % 2 == 0
    return struct.pack('<IH', 3 + len(params) // 2, function) + params


def wmf():
    META_SETWINDOWORG, META_SETWINDOWEXT = 0x020B, 0x020C
    META_CREATEBRUSHINDIRECT, META_CREATEPENINDIRECT = 0x02FC, 0x02FA
    META_SELECTOBJECT, META_DELETEOBJECT = 0x012D, 0x01F0
    META_RECTANGLE, META_ELLIPSE, META_EOF = 0x041B, 0x0418, 0x0000
    PS_NULL, BS_SOLID = 5, 0
    records = [
        wmf_record(META_SETWINDOWORG, struct.pack('<hh', 0, 0)),   # y, x
        wmf_record(META_SETWINDOWEXT, struct.pack('<hh', 48, 64)),  # y, x
        # objects take the lowest free index: pen 0, red brush 1, blue brush 2
        wmf_record(META_CREATEPENINDIRECT, struct.pack('<Hhh', PS_NULL, 0, 0) + colorref((0, 0, 0))),
        wmf_record(META_SELECTOBJECT, struct.pack('<H', 0)),
        wmf_record(META_CREATEBRUSHINDIRECT, struct.pack('<H', BS_SOLID) + colorref(RED) + struct.pack('<H', 0)),
        wmf_record(META_SELECTOBJECT, struct.pack('<H', 1)),
        wmf_record(META_RECTANGLE, struct.pack('<hhhh', 48, 32, 0, 0)),  # bottom, right, top, left
        wmf_record(META_CREATEBRUSHINDIRECT, struct.pack('<H', BS_SOLID) + colorref(BLUE) + struct.pack('<H', 0)),
        wmf_record(META_SELECTOBJECT, struct.pack('<H', 2)),
        wmf_record(META_ELLIPSE, struct.pack('<hhhh', 40, 60, 8, 36)),
        wmf_record(META_DELETEOBJECT, struct.pack('<H', 1)),
        wmf_record(META_EOF),
    ]
    body = b''.join(records)
    header_words = 9
    size_words = header_words + len(body) // 2
    max_record = max(len(r) // 2 for r in records)
    header = struct.pack('<HHHIHIH', 1, header_words, 0x0300, size_words, 3, max_record, 0)
    # placeable header: 96 units an inch, so one unit is one pixel at 96 dpi
    words = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 64, 48, 96, 0)
    checksum = 0
    for (w,) in struct.iter_unpack('<H', words):
        checksum ^= w
    return words + struct.pack('<H', checksum) + header + body


def emf_record(kind, params=b''):
    return struct.pack('<II', kind, 8 + len(params)) + params


def emf():
    EMR_HEADER, EMR_EOF, EMR_SELECTOBJECT = 1, 14, 37
    EMR_CREATEBRUSHINDIRECT, EMR_ELLIPSE, EMR_RECTANGLE = 39, 42, 43
    NULL_PEN, BS_SOLID = 0x80000008, 0
    rect = lambda l, t, r, b: struct.pack('<iiii', l, t, r, b)
    records = [
        emf_record(EMR_SELECTOBJECT, struct.pack('<I', NULL_PEN)),
        emf_record(EMR_CREATEBRUSHINDIRECT, struct.pack('<II', 1, BS_SOLID) + colorref(RED) + struct.pack('<I', 0)),
        emf_record(EMR_SELECTOBJECT, struct.pack('<I', 1)),
        emf_record(EMR_RECTANGLE, rect(0, 0, 32, 48)),
        emf_record(EMR_CREATEBRUSHINDIRECT, struct.pack('<II', 2, BS_SOLID) + colorref(BLUE) + struct.pack('<I', 0)),
        emf_record(EMR_SELECTOBJECT, struct.pack('<I', 2)),
        emf_record(EMR_ELLIPSE, rect(36, 8, 60, 40)),
        emf_record(EMR_EOF, struct.pack('<III', 0, 16, 20)),
    ]
    body = b''.join(records)
    header_size = 88
    total = header_size + len(body)
    # a reference device of 1024 x 768 pixels on 320 x 240 mm: 0.3125 mm a pixel; the frame
    # holds both its corners, as the bounds do: pixels 0..63 and 0..47
    frame = rect(0, 0, 1969, 1469)  # 0.01 mm
    header = struct.pack('<II', EMR_HEADER, header_size) + rect(0, 0, 63, 47) + frame
    header += struct.pack('<IIIIHHIIIiiii', 0x464D4520, 0x10000, total, len(records) + 1, 3, 0, 0, 0, 0,
                          1024, 768, 320, 240)
    assert len(header) == header_size
    return header + body


def emf_header(total, records, description=(0, 0), pixel_format=None, size=88):
    """An EMR_HEADER of size bytes; description is (nDescription, offDescription) and
    pixel_format (cbPixelFormat, offPixelFormat) for a header of 100 bytes or more."""
    rect = lambda l, t, r, b: struct.pack('<iiii', l, t, r, b)
    header = struct.pack('<II', 1, size) + rect(0, 0, 63, 47) + rect(0, 0, 1969, 1469)
    header += struct.pack('<IIIIHHIIIiiii', 0x464D4520, 0x10000, total, records, 1, 0, description[0],
                          description[1], 0, 1024, 768, 320, 240)
    if size >= 100:
        cb, off = pixel_format or (0, 0)
        header += struct.pack('<III', cb, off, 0)
    return header + b'\0' * (size - len(header))


def damaged_emf():
    """109 bytes: a header whose description of 10 UTF-16 letters starts at byte 109, past
    the end of the file, then the end record and one byte more."""
    eof = emf_record(14, struct.pack('<III', 0, 16, 20))
    body = emf_header(109, 2, description=(10, 109)) + eof + b'\0'
    assert len(body) == 109
    return body


def huge_record_wmf():
    """The shapes metafile whose header claims a largest record of 0x7fffffff words."""
    data = bytearray(wmf())
    struct.pack_into('<I', data, 22 + 12, 0x7FFFFFFF)
    return bytes(data)


def emf_of(records):
    """An enhanced metafile of the given records (its end record added) on a 64 x 48 frame."""
    records = list(records) + [emf_record(14, struct.pack('<III', 0, 16, 20))]
    body = b''.join(records)
    return emf_header(88 + len(body), len(records) + 1) + body


def ext_create_font(index, face, height=-16):
    """EMR_EXTCREATEFONTINDIRECTW with a LOGFONTW of the face."""
    name = face.encode('utf-16-le').ljust(64, b'\0')
    logfont = struct.pack('<iiiiiBBBBBBBB', height, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0) + name
    return emf_record(82, struct.pack('<I', index) + logfont)


def ext_text_out_w(x, y, text_units, options=0):
    """EMR_EXTTEXTOUTW at (x, y): text_units are the UTF-16 code units, or glyph indices
    with ETO_GLYPH_INDEX (0x10) in options; no spacing array."""
    chars = struct.pack('<%dH' % len(text_units), *text_units)
    chars += b'\0' * (-len(chars) % 4)
    head = struct.pack('<iiii', 0, 0, 63, 47) + struct.pack('<Iff', 1, 1.0, 1.0)
    emrtext = struct.pack('<iiIII', x, y, len(text_units), 76, options) + struct.pack('<iiii', 0, 0, 63, 47)
    emrtext += struct.pack('<I', 0)
    return emf_record(84, head + emrtext + chars)


def glyph_index_emf():
    """A Chinese character drawn as text, then a text record of glyph indices (ETO_GLYPH_INDEX):
    the metafile library looks the glyphs up in the fonts of the system."""
    return emf_of([
        ext_create_font(1, 'DejaVu Sans'),
        emf_record(37, struct.pack('<I', 1)),  # EMR_SELECTOBJECT
        ext_text_out_w(2, 4, [0x4E2D, 0x6587]),
        ext_text_out_w(2, 24, [36, 37, 38, 39], options=0x10),
    ])


def far_vertex_emf():
    """A red triangle with one vertex at y = 14 million, on a frame of 8000 x 8000 pixels:
    Qt takes seconds to fill it."""
    points = [(0, 0), (8000, 0), (4000, 14000000)]
    poly = struct.pack('<iiii', 0, 0, 8000, 8000) + struct.pack('<I', len(points))
    poly += b''.join(struct.pack('<ii', x, y) for x, y in points)
    data = bytearray(emf_of([
        emf_record(39, struct.pack('<II', 1, 0) + colorref(RED) + struct.pack('<I', 0)),  # brush
        emf_record(37, struct.pack('<I', 1)),
        emf_record(3, poly),  # EMR_POLYGON
    ]))
    data[8:40] = struct.pack('<iiiiiiii', 0, 0, 8000, 8000, 0, 0, 208000, 208000)  # bounds, frame
    return bytes(data)


def framed_wmf(rects):
    """A placeable metafile of a 100 x 60 frame (96 units an inch) whose window is the frame,
    with red rectangles without outline at the given (left, top, right, bottom)."""
    META_CREATEBRUSHINDIRECT, META_CREATEPENINDIRECT, META_SELECTOBJECT = 0x02FC, 0x02FA, 0x012D
    records = [
        wmf_record(0x020B, struct.pack('<hh', 0, 0)),    # META_SETWINDOWORG y, x
        wmf_record(0x020C, struct.pack('<hh', 60, 100)),  # META_SETWINDOWEXT y, x
        wmf_record(META_CREATEPENINDIRECT, struct.pack('<Hhh', 5, 0, 0) + colorref((0, 0, 0))),  # PS_NULL
        wmf_record(META_SELECTOBJECT, struct.pack('<H', 0)),
        wmf_record(META_CREATEBRUSHINDIRECT, struct.pack('<H', 0) + colorref(RED) + struct.pack('<H', 0)),
        wmf_record(META_SELECTOBJECT, struct.pack('<H', 1)),
    ]
    records += [wmf_record(0x041B, struct.pack('<hhhh', b, r, t, l)) for (l, t, r, b) in rects]
    records.append(wmf_record(0))
    body = b''.join(records)
    header = struct.pack('<HHHIHIH', 1, 9, 0x0300, 9 + len(body) // 2, 2, max(len(r) // 2 for r in records), 0)
    words = struct.pack('<IHhhhhHI', 0x9AC6CDD7, 0, 0, 0, 100, 60, 96, 0)
    checksum = 0
    for (w,) in struct.iter_unpack('<H', words):
        checksum ^= w
    return words + struct.pack('<H', checksum) + header + body


def framed_emf():
    """An enhanced metafile with bounds 0..99 x 0..59 and the frame of the same pixels, a
    red rectangle over (10, 10)-(50, 40)."""
    data = bytearray(emf_of([
        emf_record(37, struct.pack('<I', 0x80000008)),  # EMR_SELECTOBJECT NULL_PEN
        emf_record(39, struct.pack('<II', 1, 0) + colorref(RED) + struct.pack('<I', 0)),
        emf_record(37, struct.pack('<I', 1)),
        emf_record(43, struct.pack('<iiii', 10, 10, 50, 40)),  # EMR_RECTANGLE
    ]))
    data[8:40] = struct.pack('<iiiiiiii', 0, 0, 99, 59, 0, 0, 3094, 1844)  # bounds, frame
    return bytes(data)


if __name__ == '__main__':
    with open(os.path.join(HERE, 'frame.wmf'), 'wb') as f:
        f.write(framed_wmf([(10, 10, 50, 40)]))
    with open(os.path.join(HERE, 'frame-corner.wmf'), 'wb') as f:
        f.write(framed_wmf([(10, 10, 50, 40), (90, 50, 100, 60)]))
    with open(os.path.join(HERE, 'frame.emf'), 'wb') as f:
        f.write(framed_emf())
    with open(os.path.join(HERE, 'glyph-index.emf'), 'wb') as f:
        f.write(glyph_index_emf())
    with open(os.path.join(HERE, 'far-vertex.emf'), 'wb') as f:
        f.write(far_vertex_emf())
    with open(os.path.join(HERE, 'description-past-end.emf'), 'wb') as f:
        f.write(damaged_emf())
    with open(os.path.join(HERE, 'huge-record.wmf'), 'wb') as f:
        f.write(huge_record_wmf())
    with open(os.path.join(HERE, 'shapes.wmf'), 'wb') as f:
        f.write(wmf())
    with open(os.path.join(HERE, 'shapes.emf'), 'wb') as f:
        f.write(emf())
