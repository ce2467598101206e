#!/usr/bin/env python3
"""Compares the names the shared library exports with the names the public
headers declare with TVH_API: every exported name must be declared in
include/tervane_hdr.h or include/tervane/*.h, and every declared name must
be exported.

Usage: check_exports.py NM LIBRARY CC INCLUDE_DIR [CC flags...]
"""
import re
import subprocess
import sys

VIS = '__attribute__((visibility("default")))'


def declared(cc, include_dir, flags):
    """Names declared with TVH_API, from the headers as the library sees them."""
    cmd = [cc, *flags, '-E', '-P', '-DTERVANE_BUILDING', '-DTERVANE_HDR_INTERNAL', '-DTVH_ENTRY_VARIABLES',
           '-I', include_dir, '-x', 'c', include_dir + '/tervane_hdr.h']
    text = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    names = set()
    for decl in text.split(';'):
        at = decl.find(VIS)
        if at < 0:
            continue
        rest = decl[at + len(VIS):]
        fn = re.search(r'([A-Za-z_]\w*)\s*\(', rest)
        arr = re.search(r'([A-Za-z_]\w*)\s*\[', rest)
        if fn:
            names.add(fn.group(1))
        elif arr:
            names.add(arr.group(1))
        else:
            names.add(re.findall(r'[A-Za-z_]\w*', rest)[-1])
    return names


def exported(nm, library):
    out = subprocess.run([nm, '-D', '--defined-only', library], check=True, capture_output=True,
                         text=True).stdout
    names = {line.split()[-1] for line in out.splitlines() if line.strip()}
    # Toolchain and sanitizer symbols start with an underscore; no engine name does.
    return {n for n in names if not n.startswith('_')}


def main():
    nm, library, cc, include_dir, *flags = sys.argv[1:]
    have, want = exported(nm, library), declared(cc, include_dir, flags)
    missing = sorted(have - want)
    stray = sorted(want - have)
    for n in missing:
        print('exported but declared in no public header:', n)
    for n in stray:
        print('declared with TVH_API but not exported:', n)
    print('%d exported names, %d declared' % (len(have), len(want)))
    return 1 if missing or stray else 0


if __name__ == '__main__':
    sys.exit(main())
