#include "TextDecoder.h"

#include "TextCodec.h"

#include <QtEndian>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

using TextCodec::Unicode;

enum class Kind { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Latin1, Icu, Unknown };

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// A cut unit never needs more than this many bytes after its start to be decided (a UTF-32
// high surrogate and the unit after it).
constexpr qsizetype kLookahead = 8;
// ICU takes int32_t lengths, and its target buffer should stay small; larger pieces go in steps.
constexpr qsizetype kIcuStep = 256 * 1024;
// ICU is given pieces that end after a control byte, where no character is cut: a character
// cut between two calls gets no offset from ICU, and bytes it held back and replays get none
// either. A piece without one is held back up to this size.
constexpr qsizetype kIcuHold = 64 * 1024;

// A byte below 0x20 other than ESC is a character of its own in every ASCII-based legacy
// encoding (no lead, trail or escape sequence holds one), so nothing is cut after it.
bool endsCharacter(char b) { return static_cast<unsigned char>(b) < 0x20 && b != '\x1B'; }

// The length of the start of bytes up to and including its first (or last) such byte; 0 when
// it holds none.
qsizetype throughFirstBoundary(QByteArrayView bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (endsCharacter(bytes[i]))
            return i + 1;
    }
    return 0;
}

qsizetype throughLastBoundary(QByteArrayView bytes)
{
    for (qsizetype i = bytes.size(); i > 0; --i) {
        if (endsCharacter(bytes[i - 1]))
            return i;
    }
    return 0;
}

struct ConverterCloser
{
    void operator()(UConverter *c) const { ucnv_close(c); }
};

// Where decoded units go: the text (room made beforehand) and, when wanted, their offsets.
struct Sink
{
    char16_t *w;
    qint64 *offsets; // null when not wanted
    qint64 *escaped;

    void unit(char16_t u, qint64 at)
    {
        *w++ = u;
        if (offsets)
            *offsets++ = at;
    }
    void escape(unsigned char byte, qint64 at)
    {
        unit(TextEscape::escape(byte), at);
        ++*escaped;
    }
};

// What the ICU escape callback needs to know about the ucnv_toUnicode call it runs in: where
// the call's bytes lie in the whole input, so each escape gets the index of its own byte.
struct IcuCall
{
    const char *sourceStart = nullptr;
    const char *sourceEnd = nullptr;
    qint64 base = 0;
    const UChar *targetStart = nullptr;
    struct Fixup
    {
        qsizetype unit;
        qint64 offset;
    };
    std::vector<Fixup> fixups;
    qint64 escaped = 0;
};

// Writes every byte ICU cannot decode as its escape unit, and notes the byte's index.
void escapeCallback(const void *context, UConverterToUnicodeArgs *args, const char *codeUnits,
                    int32_t length, UConverterCallbackReason reason, UErrorCode *err)
{
    if (reason > UCNV_IRREGULAR) // reset, close, clone: nothing to write
        return;
    auto *call = static_cast<IcuCall *>(const_cast<void *>(context));
    // The bytes in error end where the source stands, unless ICU is replaying bytes it held
    // back (then the source is its own buffer and ICU's offsets are used instead).
    const bool inCall = args->source >= call->sourceStart && args->source <= call->sourceEnd;
    const qint64 end = call->base + (args->source - call->sourceStart);
    const qsizetype first = args->target - call->targetStart;
    *err = U_ZERO_ERROR;
    for (int32_t i = 0; i < length; ++i) {
        const UChar unit = TextEscape::escape(static_cast<unsigned char>(codeUnits[i]));
        if (inCall)
            call->fixups.push_back({first + i, end - length + i});
        ucnv_cbToUWriteUChars(args, &unit, 1, 0, err);
    }
    call->escaped += length;
}

Kind kindOf(const QByteArray &encoding)
{
    if (encoding.isEmpty())
        return Kind::Utf8;
    if (const std::optional<Unicode> e = TextCodec::unicodeByName(encoding)) {
        switch (*e) {
        case Unicode::Utf8: return Kind::Utf8;
        case Unicode::Utf16LE: return Kind::Utf16LE;
        case Unicode::Utf16BE: return Kind::Utf16BE;
        case Unicode::Utf32LE: return Kind::Utf32LE;
        case Unicode::Utf32BE: return Kind::Utf32BE;
        }
    }
    if (TextCodec::isLatin1Name(encoding))
        return Kind::Latin1;
    return Kind::Icu;
}

} // namespace

struct TextDecoder::State
{
    Kind kind = Kind::Unknown;
    std::unique_ptr<UConverter, ConverterCloser> icu;
    IcuCall call;
    qint64 position = 0;   // index of the first byte of the next piece
    QByteArray carry;      // the bytes of a unit that the end of the last piece cut
    qint64 escaped = 0;
    qint64 lastOffset = 0; // the offset of the last unit given

    qsizetype decodeBuiltIn(const unsigned char *p, qsizetype n, qint64 base, bool last,
                            qsizetype stopAt, Sink &sink);
    qsizetype decodeUtf8(const unsigned char *p, qsizetype n, qint64 base, bool last,
                         qsizetype stopAt, Sink &sink) const;
    qsizetype decodeUtf16(const unsigned char *p, qsizetype n, qint64 base, bool last,
                          qsizetype stopAt, Sink &sink) const;
    qsizetype decodeUtf32(const unsigned char *p, qsizetype n, qint64 base, bool last,
                          qsizetype stopAt, Sink &sink) const;
    void decodeIcu(QByteArrayView bytes, bool last, QString &out, std::vector<qint64> *offsets);
    void convertIcu(QByteArrayView bytes, qint64 base, bool flush, QString &out,
                    std::vector<qint64> *offsets);
};

// Each decodeX decodes units starting in p[0..n) while they start before stopAt and returns
// the number of bytes used; without last, a unit the end cuts is left unused for the next
// piece. base is the index of p[0] in the whole input.
qsizetype TextDecoder::State::decodeBuiltIn(const unsigned char *p, qsizetype n, qint64 base,
                                            bool last, qsizetype stopAt, Sink &sink)
{
    switch (kind) {
    case Kind::Utf8:
        return decodeUtf8(p, n, base, last, stopAt, sink);
    case Kind::Utf16LE:
    case Kind::Utf16BE:
        return decodeUtf16(p, n, base, last, stopAt, sink);
    case Kind::Utf32LE:
    case Kind::Utf32BE:
        return decodeUtf32(p, n, base, last, stopAt, sink);
    case Kind::Latin1:
        std::copy(p, p + n, sink.w);
        sink.w += n;
        if (sink.offsets) {
            for (qsizetype i = 0; i < n; ++i)
                *sink.offsets++ = base + i;
        }
        return n;
    case Kind::Unknown:
        for (qsizetype i = 0; i < n; ++i)
            sink.escape(p[i], base + i);
        return n;
    case Kind::Icu:
        break;
    }
    return n;
}

qsizetype TextDecoder::State::decodeUtf8(const unsigned char *p, qsizetype n, qint64 base,
                                         bool last, qsizetype stopAt, Sink &sink) const
{
    qsizetype i = 0;
    while (i < n && i < stopAt) {
        const QByteArrayView rest(p + i, n - i);
        const qsizetype valid = TextCodec::decodeValidUtf8(rest, sink.w);
        if (valid > 0) {
            if (sink.offsets) {
                for (qsizetype k = 0; k < valid; ++k) {
                    const unsigned char b = p[i + k];
                    if ((b & 0xC0) == 0x80)
                        continue;
                    *sink.offsets++ = base + i + k;
                    if (b >= 0xF0)
                        *sink.offsets++ = base + i + k;
                }
            }
            i += valid;
            continue;
        }
        // An invalid byte, or the start of a character the end of the piece cuts.
        if (!last && TextCodec::utf8SequenceAt(rest) < 0)
            break;
        sink.escape(p[i], base + i);
        ++i;
    }
    return i;
}

qsizetype TextDecoder::State::decodeUtf16(const unsigned char *p, qsizetype n, qint64 base,
                                          bool last, qsizetype stopAt, Sink &sink) const
{
    const bool little = kind == Kind::Utf16LE;
    const auto unitAt = [&](qsizetype i) {
        return little ? qFromLittleEndian<quint16>(p + i) : qFromBigEndian<quint16>(p + i);
    };
    qsizetype i = 0;
    while (i < stopAt && i < n) {
        const qsizetype left = n - i;
        if (left < 2) {
            if (!last)
                break;
            sink.escape(p[i], base + i); // an odd byte at the end
            ++i;
            continue;
        }
        const char16_t u = unitAt(i);
        if (!isHighSurrogate(u)) {
            // Unpaired low surrogates are kept as they are: the text stays lossless, but one
            // in U+DC00..U+DCFF reads like an escape (and is written back as one byte).
            sink.unit(u, base + i);
            i += 2;
            continue;
        }
        if (left >= 4) {
            const char16_t v = unitAt(i + 2);
            sink.unit(u, base + i);
            if (isLowSurrogate(v)) {
                sink.unit(v, base + i);
                i += 4;
            } else {
                i += 2;
            }
            continue;
        }
        if (!last)
            break;
        if (left == 3) {
            // A high surrogate before an odd last byte: its escape would complete the pair.
            for (int k = 0; k < 3; ++k)
                sink.escape(p[i + k], base + i + k);
            i += 3;
        } else {
            sink.unit(u, base + i);
            i += 2;
        }
    }
    return i;
}

qsizetype TextDecoder::State::decodeUtf32(const unsigned char *p, qsizetype n, qint64 base,
                                          bool last, qsizetype stopAt, Sink &sink) const
{
    const bool little = kind == Kind::Utf32LE;
    const auto valueAt = [&](qsizetype i) -> char32_t {
        return little ? qFromLittleEndian<quint32>(p + i) : qFromBigEndian<quint32>(p + i);
    };
    const auto escapeUnit = [&](qsizetype i, qsizetype count) {
        for (qsizetype k = 0; k < count; ++k)
            sink.escape(p[i + k], base + i + k);
    };
    qsizetype i = 0;
    while (i < stopAt && i < n) {
        const qsizetype left = n - i;
        if (left < 4) {
            if (!last)
                break;
            escapeUnit(i, left);
            i = n;
            continue;
        }
        const char32_t c = valueAt(i);
        if (c > 0x10FFFF) {
            escapeUnit(i, 4);
        } else if (c >= 0x10000) {
            sink.unit(QChar::highSurrogate(c), base + i);
            sink.unit(QChar::lowSurrogate(c), base + i);
        } else if (isHighSurrogate(c)) {
            // Kept as itself unless what follows would complete a pair with it: a low
            // surrogate value, or escapes (a cut or invalid unit).
            if (left < 8 && !last)
                break;
            const bool alone = left >= 8 && !isLowSurrogate(valueAt(i + 4))
                && valueAt(i + 4) <= 0x10FFFF;
            if (alone || left == 4)
                sink.unit(char16_t(c), base + i);
            else
                escapeUnit(i, 4);
        } else {
            // A lone low surrogate stays itself; one in U+DC00..U+DCFF reads like an escape.
            sink.unit(char16_t(c), base + i);
        }
        i += 4;
    }
    return i;
}

// The ICU reading of the piece at position, the bytes held back before it first.
void TextDecoder::State::decodeIcu(QByteArrayView bytes, bool last, QString &out,
                                   std::vector<qint64> *offsets)
{
    qint64 base = position;
    if (!carry.isEmpty()) {
        const qsizetype first = throughFirstBoundary(bytes);
        if (first == 0 && !last && carry.size() + bytes.size() < kIcuHold) {
            carry.append(bytes);
            return;
        }
        const qsizetype join = first == 0 ? bytes.size() : first;
        QByteArray joined = std::exchange(carry, QByteArray());
        joined.append(bytes.first(join));
        base -= joined.size() - join;
        convertIcu(joined, base, last && join == bytes.size(), out, offsets);
        base += joined.size();
        bytes = bytes.sliced(join);
        if (bytes.isEmpty())
            return;
    }
    if (last) {
        convertIcu(bytes, base, true, out, offsets);
        return;
    }
    qsizetype upTo = throughLastBoundary(bytes);
    if (upTo == 0 && bytes.size() < kIcuHold) {
        carry = bytes.toByteArray();
        return;
    }
    if (upTo == 0)
        upTo = bytes.size();
    convertIcu(bytes.first(upTo), base, false, out, offsets);
    carry = bytes.sliced(upTo).toByteArray();
}

// Runs ICU over bytes, which begin at index base of the input, in steps that end after a
// control byte where there is one.
void TextDecoder::State::convertIcu(QByteArrayView bytes, qint64 base, bool last,
                                    QString &out, std::vector<qint64> *offsets)
{
    std::vector<int32_t> icuOffsets;
    qsizetype done = 0;
    do {
        qsizetype stepSize = bytes.size() - done;
        if (stepSize > kIcuStep) {
            stepSize = throughLastBoundary(bytes.sliced(done, kIcuStep));
            if (stepSize == 0)
                stepSize = kIcuStep;
        }
        const bool flush = last && done + stepSize == bytes.size();
        const char *source = bytes.data() + done;
        const char *const sourceEnd = source + stepSize;
        const qint64 stepBase = base + done;
        // Units that ICU gives without an offset complete a character whose first bytes it
        // held back from the previous call.
        UErrorCode pendingErr = U_ZERO_ERROR;
        const qint64 heldStart = stepBase - qMax(0, ucnv_toUCountPending(icu.get(), &pendingErr));
        bool firstCall = true;
        for (;;) {
            UErrorCode err = U_ZERO_ERROR;
            const qsizetype start = out.size();
            // Room for the usual at most two units a byte, and for what ICU held back.
            const qsizetype room = 2 * (sourceEnd - source) + 64;
            out.resize(start + room);
            auto *const target0 = reinterpret_cast<UChar *>(out.data()) + start;
            UChar *target = target0;
            call.sourceStart = source;
            call.sourceEnd = sourceEnd;
            call.base = stepBase + (source - (bytes.data() + done));
            call.targetStart = target0;
            call.fixups.clear();
            if (offsets)
                icuOffsets.resize(size_t(room));
            ucnv_toUnicode(icu.get(), &target, target0 + room, &source, sourceEnd,
                           offsets ? icuOffsets.data() : nullptr, flush, &err);
            const qsizetype produced = target - target0;
            out.resize(start + produced);
            if (offsets) {
                for (const IcuCall::Fixup &f : call.fixups) {
                    if (f.unit < produced)
                        icuOffsets[size_t(f.unit)] = INT32_MIN; // marked: see below
                }
                size_t nextFixup = 0;
                for (qsizetype k = 0; k < produced; ++k) {
                    qint64 at;
                    if (icuOffsets[size_t(k)] == INT32_MIN) {
                        while (call.fixups[nextFixup].unit != k)
                            ++nextFixup;
                        at = call.fixups[nextFixup].offset;
                    } else if (icuOffsets[size_t(k)] >= 0) {
                        at = call.base + icuOffsets[size_t(k)];
                    } else {
                        at = (firstCall && k == 0) ? heldStart : lastOffset;
                    }
                    // Offsets never go back, even where ICU cannot tell them exactly.
                    at = qMax(at, lastOffset);
                    offsets->push_back(at);
                    lastOffset = at;
                }
            }
            firstCall = false;
            if (err == U_BUFFER_OVERFLOW_ERROR)
                continue;
            break;
        }
        done += stepSize;
    } while (done < bytes.size());
    escaped += call.escaped;
    call.escaped = 0;
}

TextDecoder::TextDecoder(const QByteArray &encoding) : d(std::make_unique<State>())
{
    d->kind = kindOf(encoding);
    if (d->kind != Kind::Icu)
        return;
    UErrorCode err = U_ZERO_ERROR;
    d->icu.reset(ucnv_open(encoding.constData(), &err));
    if (U_FAILURE(err) || !d->icu) {
        d->icu.reset();
        d->kind = Kind::Unknown;
        return;
    }
    ucnv_setToUCallBack(d->icu.get(), escapeCallback, &d->call, nullptr, nullptr, &err);
    if (U_FAILURE(err)) {
        d->icu.reset();
        d->kind = Kind::Unknown;
    }
}

TextDecoder::~TextDecoder() = default;

bool TextDecoder::isValid() const
{
    return d->kind != Kind::Unknown;
}

qint64 TextDecoder::escapedBytes() const
{
    return d->escaped;
}

void TextDecoder::decode(QByteArrayView bytes, bool last, QString &out,
                         std::vector<qint64> *offsets)
{
    if (d->kind == Kind::Icu) {
        d->decodeIcu(bytes, last, out, offsets);
        d->position += bytes.size();
        return;
    }
    // Every built-in decoder gives at most one unit a byte.
    const qsizetype start = out.size();
    out.resize(start + d->carry.size() + bytes.size());
    const size_t offsetsStart = offsets ? offsets->size() : 0;
    if (offsets)
        offsets->resize(offsetsStart + size_t(d->carry.size() + bytes.size()));
    Sink sink{reinterpret_cast<char16_t *>(out.data()) + start,
              offsets ? offsets->data() + offsetsStart : nullptr, &d->escaped};
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    qsizetype n = bytes.size();
    if (!d->carry.isEmpty()) {
        // The cut unit, completed by the first bytes of this piece.
        const qsizetype held = d->carry.size();
        const qsizetype head = qMin(n, kLookahead);
        QByteArray joined = d->carry;
        joined.append(reinterpret_cast<const char *>(p), head);
        const auto *j = reinterpret_cast<const unsigned char *>(joined.constData());
        const qint64 base = d->position - held;
        const qsizetype used = d->decodeBuiltIn(j, joined.size(), base, last && head == n,
                                                held, sink);
        if (used < held) {
            // Still cut: this piece was too short to complete it.
            d->carry = joined.sliced(used);
            p += n;
            n = 0;
        } else {
            d->carry.clear();
            p += used - held;
            n -= used - held;
        }
    }
    if (n > 0) {
        const qint64 base = d->position + (bytes.size() - n);
        const qsizetype used = d->decodeBuiltIn(p, n, base, last, n, sink);
        d->carry = QByteArray(reinterpret_cast<const char *>(p + used), n - used);
    }
    out.resize(sink.w - reinterpret_cast<char16_t *>(out.data()));
    if (offsets)
        offsets->resize(size_t(sink.offsets - offsets->data()));
    d->position += bytes.size();
}
