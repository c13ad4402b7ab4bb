#!/usr/bin/env python3
"""Writes the DoAction and DoInitAction bodies of SWF files as fuzz seeds (version byte first)."""
import os, sys, zlib

def tags(body, pos, end):
    while pos + 2 <= end:
        h = int.from_bytes(body[pos:pos + 2], 'little'); pos += 2
        code, length = h >> 6, h & 0x3F
        if length == 0x3F:
            length = int.from_bytes(body[pos:pos + 4], 'little'); pos += 4
        yield code, pos, min(pos + length, end)
        pos += length
        if code == 0:
            return

def actions(body, pos, end):
    for code, b, e in tags(body, pos, end):
        if code == 12:
            yield body[b:e]
        elif code == 59:
            yield body[b + 2:e]
        elif code == 39:
            yield from actions(body, b + 4, e)

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
n = 0
for path in sys.argv[2:]:
    data = open(path, 'rb').read()
    if len(data) < 9:
        continue
    version = data[3]
    body = zlib.decompress(data[8:]) if data[:1] == b'C' else data[8:] if data[:1] == b'F' else None
    if body is None:
        continue
    nbits = body[0] >> 3
    pos = (5 + 4 * nbits + 7) // 8 + 4
    for a in actions(body, pos, len(body)):
        if 4 < len(a) < 20000:
            open(os.path.join(out, 'seed%05d' % n), 'wb').write(bytes([version]) + a)
            n += 1
print('%d seeds' % n)
