#!/usr/bin/env python3
"""Rewrites the Shift-JIS byte part of every VRK_JP("text", "bytes") in core/
and tools/ from its UTF-8 text (code page 932, every byte as a \\xNN escape).

Usage: scripts/update_sjis.py [--check]   (--check: report stale pairs, change nothing)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
PAIR = re.compile(r'VRK_JP\(\s*"((?:[^"\\\n]|\\.)*)"(\s*,\s*)"((?:[^"\\\n]|\\.)*)"(\s*)\)')
ESCAPES = {'\\': '\\', '"': '"', "'": "'", 'n': '\n', 't': '\t'}


def unescape(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c == '\\' and i + 1 < len(text) and text[i + 1] in ESCAPES:
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def sjis_literal(text):
    return ''.join('\\x%02X' % b for b in unescape(text).encode('cp932'))


def rewrite(source):
    return PAIR.sub(lambda m: 'VRK_JP("%s"%s"%s"%s)' % (m.group(1), m.group(2), sjis_literal(m.group(1)), m.group(4)),
                    source)


def main():
    check = '--check' in sys.argv[1:]
    stale = []
    for folder in ('core', 'tools'):
        for path in sorted((ROOT / folder).rglob('*')):
            if path.suffix not in ('.h', '.cpp') or not path.is_file():
                continue
            source = path.read_text(encoding='utf-8')
            updated = rewrite(source)
            if updated != source:
                stale.append(path.relative_to(ROOT))
                if not check:
                    path.write_text(updated, encoding='utf-8')
    for path in stale:
        print(('stale: ' if check else 'updated: ') + str(path))
    return 1 if check and stale else 0


if __name__ == '__main__':
    sys.exit(main())
