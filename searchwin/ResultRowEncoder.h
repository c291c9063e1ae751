#pragma once

#include "ResultRows.h"

#include <QAnyStringView>
#include <QByteArrayView>

#include <string>

// The ways result rows are written out, all UTF-8 without a byte-order mark:
// Text   "path:line:column:text" a line, each ended by "\n";
// Csv    RFC 4180: a header "path,line,column,text", records ended by CRLF, a field quoted when it
//        holds a comma, quote, CR or LF, its quotes doubled;
// JsonLines one object {"path":…,"line":N,"column":N,"text":…} a line, each ended by "\n".
// UTF-8 cannot hold a lone surrogate: Text and Csv write U+FFFD for it, JSON escapes it (\udxxx).
enum class ResultFormat { Text, Csv, JsonLines };

// Appends result rows in one format to a byte string. Rows of one file share its path and hits
// on one line share the line's text, so the encoded path and line text of the last row are
// kept for the next: an encoder serves one ResultRows while it does not change.
class ResultRowEncoder
{
public:
    explicit ResultRowEncoder(ResultFormat format);

    // What precedes the first row: the CSV header, nothing otherwise.
    QByteArrayView header() const;
    void append(const ResultRows &rows, qsizetype row, std::string &out);

private:
    struct Field
    {
        qsizetype index = -1;
        std::string bytes;
    };
    // The field as this format writes it, encoded once for each index.
    const std::string &encoded(Field &field, qsizetype index, QAnyStringView text);

    ResultFormat m_format;
    Field m_path;
    Field m_line;
};
