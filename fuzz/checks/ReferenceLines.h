#pragma once

#include <QList>
#include <QString>
#include <QStringView>

// An independent model of the line-end rule, for checking the engine against: CR LF, a lone
// CR and a lone LF each end one line; line ends are counted in no line. Written for clarity,
// not speed, and kept apart from the engine's code on purpose.
class ReferenceLines
{
public:
    explicit ReferenceLines(QStringView text);

    // Line index and length of the last line of the first `length` characters of the text,
    // that is, what GetLinePos gives for text.left(length).
    int lineNoOfPrefix(qsizetype length) const { return m_lineNo[length]; }
    int lineLenOfPrefix(qsizetype length) const { return m_lineLen[length]; }
    // The text of the line holding character `index` (0-based), without its line end.
    QString lineTextAt(qsizetype index) const;

private:
    QStringView m_text;
    QList<int> m_lineNo;  // by prefix length, 0 .. size
    QList<int> m_lineLen; // by prefix length, 0 .. size
};
