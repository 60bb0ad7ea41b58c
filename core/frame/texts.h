// Japanese texts handed to the host are Shift-JIS (code page 932) bytes. Each
// one is written as VRK_JP(text, bytes): the readable UTF-8 text as a string
// literal, then the same text's Shift-JIS bytes as a literal of \x escapes.
// Only the bytes are compiled in. scripts/update_sjis.py regenerates the
// bytes from the text; the texts test checks that every pair agrees.
#ifndef VARNOCK_CORE_TEXTS_H
#define VARNOCK_CORE_TEXTS_H

#define VRK_JP(utf8, sjis) sjis

#endif
