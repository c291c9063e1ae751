#pragma once

#include "CTextFile.h"

#include <QByteArrayView>

// How the encoding of a text file is chosen: from its BOM and a bounded sample of its bytes, so
// that the viewer's whole read and the search's streaming read of a file of any size make the
// same choice.
//
// Guaranteed: without a BOM, a sample that is valid UTF-8 (a character cut by the sample's end
// allowed) and holds no ESC followed by '$' or '(' (an ISO-2022 shift) is read as UTF-8. So a
// text that is valid UTF-8 through and through without such a pair is UTF-8, whatever else.
// (With such a pair it is still UTF-8 unless it may be ISO-2022 text: seven bits only, with a
// double-byte or katakana designation. UTF-8 with a few bytes that do not decode among many
// characters that do is UTF-8 too, those bytes read as escapes.)
namespace EncodingChoice {

// The sample is at most this many bytes.
inline constexpr qsizetype SampleBytes = 64 * 1024;
// How far before its first telling byte a sample may begin, to start with that byte's line.
inline constexpr qsizetype SampleLeadBytes = 1024;

// The length of the BOM that head (a file's first bytes, at least 4 or the whole file) begins
// with, 0 when none: the text begins after it.
qsizetype bomLength(QByteArrayView head);

// Where the sample of a text begins, in the text's first bytes (those after any BOM): the start
// of the line that holds the first byte above 0x7F or ESC, at most SampleLeadBytes before that
// byte; -1 when bytes hold none (all ASCII so far: every candidate reads it the same).
qsizetype sampleStart(QByteArrayView bytes);

// The format to read a file with. head: the file's first bytes (at least 4, or the whole file
// when it is shorter), for the BOM. sample: the SampleBytes bytes from sampleStart() (fewer at
// the end of the file; empty when the text is all ASCII). lineEnd is left at its default.
TextFormat choose(QByteArrayView head, QByteArrayView sample);

// True for the format choose() falls back on when it cannot tell a legacy text's encoding:
// ISO-8859-1, as a guess (a binary file's ISO-8859-1 is no guess).
bool isFallback(const TextFormat &format);

} // namespace EncodingChoice
