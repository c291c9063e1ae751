#pragma once

#include "TextFileIo.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// How a file's bytes became text, so that writing the same text gives back the same bytes.
struct TextFormat
{
    // "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", "ISO-8859-1" or an ICU converter
    // name ("Shift_JIS", "EUC-JP", "GB18030", "Big5", "EUC-KR", "windows-1251", "KOI8-R", ...).
    QByteArray encoding = "UTF-8";
    bool bom = false;
    // The line end used most in the file: "\r\n", "\n" or "\r" ("\n" when it has none). The text
    // keeps the file's own CR and LF characters; this tells which one new lines should get.
    QString lineEnd = QStringLiteral("\n");
    // True when the encoding is a guess the reader cannot stand behind (a fallback, or a
    // detection on too little text): writing the text in another encoding could then turn
    // misread characters into wrong ones for good.
    bool guessed = false;
};

// What a read left of a file, so that a save writes the text the user did not edit as its very
// bytes and encodes only the edits.
struct TextSnapshot
{
    QByteArray bytes;     // the whole file as read
    qsizetype textStart = 0; // where the text begins in bytes (after a BOM)
    QString text;         // the text read from it
    // For each unit of text, the index in bytes of the first byte of its character.
    std::vector<qint64> offsets;
    TextFormat format;
};

// Reads a file whole as text, losslessly, and writes text back in the encoding it was read with.
// Reading takes the BOM's encoding, else the one EncodingChoice makes from a sample of the text
// (UTF-8, the most plausible legacy encoding, else ISO-8859-1); bytes that encoding does not
// decode become TextEscape units, which encoding turns back into those bytes. The static
// functions may run on any thread.
class CTextFile
{
public:
    enum class WriteStatus { Written, Unencodable, Failed };

    QString Path() const;
    void setPath(const QString &path);

    // false for a file that is missing, unreadable, a folder or not a regular file (a FIFO or
    // device is never opened) or too large for memory; text is then empty.
    bool ReadText(QString &text);
    // Writes text in the remembered format; false (and nothing written) on any failure.
    bool WriteText(const QString &text);
    // Writes through TextFileIo::replaceFile, which keeps everything about the file but its
    // content. Unencodable: the format's encoding cannot hold some character of text. Failed:
    // the file is read-only (by its permission bits, for root too), the folder is gone, the
    // path is not a regular file, or writing failed; lastWriteError() tells which. In both
    // cases the file is left as it was. After Written, format() is format.
    WriteStatus write(const QString &text, const TextFormat &format);
    // Why the last write failed (None after a successful or an unencodable one).
    TextFileIo::WriteError lastWriteError() const;
    // lastWriteError() as one line for the user.
    QString lastWriteReason() const;

    // The format of the last ReadText or successful write (the default for a new file).
    TextFormat format() const;

    // With keep set, ReadText and a successful write keep a snapshot of the file, and write()
    // writes the unedited spans of the text from it (off by default: a search needs none).
    void setKeepSnapshot(bool keep);
    // The snapshot of the last read or write, or null.
    const TextSnapshot *snapshot() const;

    // The decoding ReadText applies to a file's bytes, the same text that a streaming read
    // through EncodingChoice and TextDecoder gives. Without format it is quick for valid UTF-8
    // (no BOM, no ESC): one pass that validates and decodes.
    static QString decode(const QByteArray &bytes, TextFormat *format = nullptr);
    // The bytes of text in format (CR and LF as they are in text), each TextEscape unit written
    // as its byte; ok false, and no bytes, when the encoding cannot hold the text exactly: an
    // unpaired surrogate that is no escape, or a character that the encoding lacks. Nothing is
    // ever replaced by a substitute.
    static QByteArray encode(const QString &text, const TextFormat &format, bool *ok = nullptr);

private:
    QString m_Path;
    TextFormat m_format;
    bool m_keepSnapshot = false;
    TextFileIo::WriteError m_writeError = TextFileIo::WriteError::None;
    std::unique_ptr<TextSnapshot> m_snapshot;
};
