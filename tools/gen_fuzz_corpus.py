#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpus: small valid brackets of every format
the engine fuses, as the parameter bytes each target reads first (the
targets render the frames themselves from the content mode). Usage:
    python3 tools/gen_fuzz_corpus.py fuzz/corpus
"""
import os
import struct
import sys

NV12, NV21, LPI422H, I420, I422H, YUYV, UYVY, I420B = range(8)  # indices into the targets' format tables
RAMP = 4


def u16(v):
    return struct.pack('<H', v)


def rng(v, lo):
    """The bytes that make Input::range(lo, hi) give v."""
    return u16(v - lo)


def engine(fmt, w, h, mode, strength, frames=3, cancel=255, again=1):
    return (bytes([fmt]) + rng(w, 0) + rng(h, 0) + rng(0, -4) + rng(frames, 0) + rng(mode, -1) +
            rng(strength, -10) + rng(0, -110) + rng(2, -1) + bytes([cancel, RAMP, again]))


def orvohdr(w, h, tone, extra=0, in_place=1):
    return rng(w, -2) + rng(h, -2) + rng(w + extra, w - 2) + rng(h, h - 2) + rng(0, -120) + rng(tone, -10) + bytes([RAMP, in_place])


def tervane(w, h, hdr3, tone, mode):
    return (bytes([hdr3]) + rng(w, -2) + rng(h, -2) + rng(w, w - 2) + rng(tone, -10) + rng(0, -120) + rng(mode, -1) +
            rng(2, -1) + rng(0, -1) + bytes([RAMP]))


def main(out):
    seeds = {'fuzz_engine': {}, 'fuzz_orvohdr': {}, 'fuzz_tervane_hdr': {}, 'fuzz_image_record': {}, 'fuzz_scalers': {}}
    names = {NV12: 'nv12', NV21: 'nv21', LPI422H: 'lpi422h', I420: 'i420', I422H: 'i422h', YUYV: 'yuyv'}
    for fmt, name in names.items():
        seeds['fuzz_engine'][f'{name}-plain'] = engine(fmt, 320, 240, 1, 60)
        seeds['fuzz_engine'][f'{name}-tone'] = engine(fmt, 320, 240, 2, 25)
        seeds['fuzz_engine'][f'{name}-deferred'] = engine(fmt, 256, 192, 3, 25, again=0)
    seeds['fuzz_engine']['nv12-two-frames'] = engine(NV12, 320, 240, 1, 60, frames=2)
    seeds['fuzz_engine']['nv12-cancel'] = engine(NV12, 320, 240, 1, 60, cancel=5)
    seeds['fuzz_orvohdr']['vga-tone'] = orvohdr(640, 480, 25)
    seeds['fuzz_orvohdr']['vga-plain-pitch'] = orvohdr(640, 480, 60, extra=32, in_place=0)
    seeds['fuzz_orvohdr']['odd'] = orvohdr(33, 51, 100)
    seeds['fuzz_tervane_hdr']['tervane'] = tervane(640, 480, 0, 25, 2)
    seeds['fuzz_tervane_hdr']['hdr3-small'] = tervane(200, 100, 1, 25, 2)
    seeds['fuzz_tervane_hdr']['hdr3-plain'] = tervane(320, 200, 1, 60, 1)
    for fmt in range(8):
        seeds['fuzz_image_record'][f'copy-{fmt}'] = bytes([fmt]) + rng(64, 0) + rng(48, 0) + rng(64, 0) + rng(48, 0) + rng(0, -3) + rng(0, -3) + b'\x01' + rng(2, -2) * 4 + rng(4, -2) * 4 + bytes([fmt % 7])
        seeds['fuzz_scalers'][f'scale-{fmt}'] = bytes([fmt]) + rng(96, 0) + rng(64, 0) + rng(0, -3) + rng(2, -1) + rng(0, -4) * 4 + b'\x01' + rng(48, 0) + rng(32, 0) + bytes([fmt % 3])
    for target, items in seeds.items():
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        for name, blob in items.items():
            with open(os.path.join(d, name), 'wb') as f:
                f.write(blob)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'fuzz/corpus')
