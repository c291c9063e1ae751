/*
 * Keeps occurrences as small entries that point by index into a list of lines, whose raw bytes lie
 * end to end in one array until their text is wanted. A line is added first, and the index
 * returned goes into its entries. Entries are then read out in order through one Hit that still
 * holds the previous occurrence, so its string can be reused.
 */
#include "HitBatch.h"

#include "LineText.h"

int HitBatch::addLineBytes(const char *bytes, qsizetype size, bool latin1)
{
    Line line;
    line.offset = m_bytes.size();
    line.size = size;
    line.latin1 = latin1;
    m_bytes.append(bytes, size);
    m_lines.push_back(std::move(line));
    return int(m_lines.size()) - 1;
}

int HitBatch::addLineText(const QString &text)
{
    Line line;
    line.ready = true;
    line.text = text;
    m_textBytes += text.size() * qint64(sizeof(QChar));
    m_lines.push_back(std::move(line));
    return int(m_lines.size()) - 1;
}

const QString &HitBatch::lineText(int index)
{
    Line &line = m_lines[size_t(index)];
    if (!line.ready) {
        line.text = LineText::decode(m_bytes.constData() + line.offset, line.size, line.latin1);
        line.ready = true;
        m_textBytes += line.text.size() * qint64(sizeof(QChar));
    }
    return line.text;
}

void HitBatch::append(HitBatch &&other)
{
    if (m_entries.empty() && m_lines.empty()) {
        *this = std::move(other);
        // The move only copies m_textBytes, so without this other would go on counting text it
        // gave away.
        other.clear();
        return;
    }
    const int lineBase = int(m_lines.size());
    const qsizetype byteBase = m_bytes.size();
    m_bytes.append(other.m_bytes);
    m_textBytes += other.m_textBytes;
    for (Line &line : other.m_lines) {
        line.offset += byteBase;
        m_lines.push_back(std::move(line));
    }
    for (Entry entry : other.m_entries) {
        entry.lineIndex += lineBase;
        m_entries.push_back(entry);
    }
    other.clear();
}

void HitBatch::take(size_t k, Hit &hit)
{
    const Entry &e = m_entries[k];
    // Unlike lineText(), this does not store the decoded text in the line, so footprint() stays
    // the same.
    const auto text = [this, &e] {
        const Line &line = m_lines[size_t(e.lineIndex)];
        return line.ready ? line.text : LineText::decode(m_bytes.constData() + line.offset, line.size, line.latin1);
    };
    // A line far longer than a row holds comes in stretches around its hits: the same line
    // number with another text. Within a batch the line entry tells; across batches the text.
    if (hit.position == 0 || hit.line != e.line || (k > 0 && m_entries[k - 1].lineIndex != e.lineIndex)) {
        hit.lineText = text();
    } else if (k == 0) {
        QString first = text();
        if (first != hit.lineText)
            hit.lineText = std::move(first);
    }
    hit.line = e.line;
    hit.column = e.column;
    hit.position = e.position;
    hit.length = e.length;
}

std::vector<Hit> HitBatch::toHits(Hit &previous)
{
    std::vector<Hit> hits;
    hits.reserve(m_entries.size());
    for (size_t k = 0; k < m_entries.size(); ++k) {
        take(k, previous);
        // The copy shares the string's data, and previous stays behind for the next take() to
        // compare with.
        hits.push_back(previous);
    }
    return hits;
}

void HitBatch::clear()
{
    m_entries.clear();
    m_lines.clear();
    m_bytes.clear();
    m_textBytes = 0;
}
