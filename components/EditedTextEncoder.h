#pragma once

#include "CTextFile.h"

#include <QString>

#include <optional>

// The bytes a file gets when an edited text is saved in a format. Where the original was read
// in that same format (encoding and BOM), every span of the text the user did not edit is
// written as the very bytes it was read from and only the edited spans are encoded, so an
// unchanged save gives the file back byte for byte (even where the encoding has two byte forms
// of a character) and an edit changes only its own bytes. In any other format the whole text
// is encoded. Either way the result is decoded again and must give the text exactly.
class EditedTextEncoder
{
public:
    explicit EditedTextEncoder(const TextFormat &format);

    // What the file holds once text is written (bytes, text, offsets, format); none when the
    // format cannot hold text so that it reads back as text.
    std::optional<TextSnapshot> encode(const QString &text, const TextSnapshot *original) const;

private:
    // Encodings whose bytes mean something else after a shift (ISO-2022): an original span
    // must begin where a decoder is in its initial state, that is at a line start.
    bool isStateful() const;
    // Original bytes for the unedited spans, encoded bytes for the rest; none when an edit
    // cannot be encoded or the snapshot does not fit the text it claims.
    std::optional<QByteArray> spliced(const QString &text, const TextSnapshot &original) const;
    std::optional<TextSnapshot> verified(const QByteArray &bytes, qsizetype textStart,
                                         const QString &text) const;

    TextFormat m_format;
};
