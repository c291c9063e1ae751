#pragma once

#include <QByteArray>
#include <QString>

// How a file's bytes became text, so that writing the same text gives back the same bytes.
struct TextFormat
{
    // "UTF-8", "UTF-16LE", "UTF-16BE", "ISO-8859-1" or an ICU converter name ("Shift_JIS", ...).
    QByteArray encoding = "UTF-8";
    bool bom = false;
    // The line end used most in the file: "\r\n", "\n" or "\r" ("\n" when it has none).
    QString lineEnd = QStringLiteral("\n");
};

// Reads a file whole as text, losslessly, and writes text back in the encoding it was read with.
class CTextFile
{
public:
    enum class WriteStatus { Written, Unencodable, Failed };

    QString Path() const;
    void setPath(const QString &path);

    // false for a file that is missing, unreadable or a folder; text is then empty.
    bool ReadText(QString &text);
    // Writes text in the remembered format; false (and nothing written) on any failure.
    bool WriteText(const QString &text);
    // Writes through a temporary file renamed over the original. Unencodable: the format's
    // encoding cannot hold some character of text; nothing is written.
    WriteStatus write(const QString &text, const TextFormat &format);

    // The format of the last ReadText (or the default for a new file).
    TextFormat format() const;

    // The decoding ReadText applies to a file's bytes.
    static QString decode(const QByteArray &bytes, TextFormat *format = nullptr);
    // The bytes of text in format; ok false when the encoding cannot hold the text.
    static QByteArray encode(const QString &text, const TextFormat &format, bool *ok = nullptr);

private:
    QString m_Path;
    TextFormat m_format;
};
