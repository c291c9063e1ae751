#include "FuzzChecks.h"
#include "FuzzInput.h"
#include "ReferenceLines.h"

#include <ClassKTR.h>
#include <CTextFile.h>
#include <FileScanner.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QTemporaryDir>

namespace FuzzChecks {

namespace {

struct Hit
{
    int selY;
    int selX;
    int position;
    QString line;
    QString path;
};

// One folder with one file, reused for every input: a fresh folder per input would cost
// more than the search. In the platform's own form, as a user names the root and as the
// engine names what it finds in it.
const QString &fixturePath()
{
    static QTemporaryDir dir;
    static const QString path = QDir::toNativeSeparators(QDir(dir.path()).filePath(QStringLiteral("input.txt")));
    return path;
}

// Simple case folding code point by code point, a surrogate pair as one code point and a
// lone surrogate as itself: the folded text keeps every position of the original.
QString folded(const QString &text)
{
    QString out = text;
    for (qsizetype k = 0; k < out.size(); ++k) {
        if (out[k].isHighSurrogate() && k + 1 < out.size() && out[k + 1].isLowSurrogate()) {
            const char32_t c = QChar::toCaseFolded(QChar::surrogateToUcs4(out[k], out[k + 1]));
            if (QChar::requiresSurrogates(c)) {
                out[k] = QChar(QChar::highSurrogate(c));
                out[k + 1] = QChar(QChar::lowSurrogate(c));
            }
            ++k;
        } else {
            out[k] = QChar(char16_t(QChar::toCaseFolded(char32_t(out[k].unicode()))));
        }
    }
    return out;
}

// Sets the engine's read size for one search and puts the old one back after it.
class ChunkBytes
{
public:
    explicit ChunkBytes(int choice)
        : m_old(FileScanner::chunkBytes())
    {
        // Small reads make even a short input cross read borders, at every kind of place.
        static constexpr qint64 sizes[] = {0, 16, 17, 31, 64, 100, 1000, 4096};
        if (sizes[choice] > 0)
            FileScanner::setChunkBytes(sizes[choice]);
    }
    ~ChunkBytes() { FileScanner::setChunkBytes(m_old); }
    ChunkBytes(const ChunkBytes &) = delete;
    ChunkBytes &operator=(const ChunkBytes &) = delete;

private:
    qint64 m_old;
};

QString hitText(const Hit &hit)
{
    return QStringLiteral("(line %1, column %2, position %3)").arg(hit.selY).arg(hit.selX).arg(hit.position);
}

} // namespace

bool scan(const std::uint8_t *data, std::size_t size, QString &why)
{
    FuzzInput input(data, size);
    const bool ignoreCase = input.flag(0);
    const ChunkBytes chunk(size > 0 ? (data[0] >> 1) & 7 : 0);
    const bool lookAhead = !input.flag(4);
    const QString keyword = input.nextString();
    const QByteArray content = input.rest();

    const QString &path = fixturePath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
            why = QStringLiteral("cannot write the fixture file");
            return false;
        }
    }

    ClassKTR engine;
    engine.setPath(QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    engine.setWildCard(QStringLiteral("*.*"));
    engine.setKeyWord(keyword);
    engine.setCompare(ignoreCase ? 1 : 0);
    engine.setCancel(false);
    engine.setLookAhead(lookAhead);

    QList<Hit> hits;
    int ends = 0;
    bool afterEnd = false;
    bool badEnd = false;
    QObject::connect(&engine, &ClassKTR::ListProcess, &engine,
                     [&](int y, int x, int i, const QString &line, const QString &hitPath, bool &) {
                         if (ends > 0)
                             afterEnd = true;
                         if (hitPath.isEmpty()) {
                             ++ends;
                             badEnd = badEnd || y != 0 || x != 0 || i != 0 || !line.isEmpty();
                             return;
                         }
                         hits.append({y, x, i, line, hitPath});
                     });
    const int result = engine.Run();

    if (result == -1) {
        why = QStringLiteral("the walk of an existing folder reports failure");
        return false;
    }
    if (ends != 1 || afterEnd || badEnd) {
        why = QStringLiteral("%1 end-of-walk events, %2").arg(ends).arg(afterEnd ? "events after the end" : "none after it");
        return false;
    }
    if (keyword.isEmpty())
        return true; // no defined occurrences; it only has to end

    // The engine reads the file as the viewer does; its text is what positions count in.
    const QString text = CTextFile::decode(content);
    const QString haystack = ignoreCase ? folded(text) : text;
    const QString needle = ignoreCase ? folded(keyword) : keyword;
    QList<int> want;
    for (qsizetype at = 0; at + needle.size() <= haystack.size(); ++at) {
        if (QStringView(haystack).mid(at, needle.size()) == needle)
            want.append(int(at + 1));
    }
    if (hits.size() != want.size()) {
        why = QStringLiteral("%1 occurrences reported, %2 in the text").arg(hits.size()).arg(want.size());
        return false;
    }
    const ReferenceLines lines(text);
    for (qsizetype k = 0; k < hits.size(); ++k) {
        const Hit &hit = hits[k];
        if (hit.path != path) {
            why = QStringLiteral("an occurrence with the path %1").arg(hit.path);
            return false;
        }
        if (hit.position != want[k]) {
            why = QStringLiteral("occurrence %1 at position %2, want %3").arg(k).arg(hit.position).arg(want[k]);
            return false;
        }
        if (hit.selY != lines.lineNoOfPrefix(hit.position) || hit.selX != lines.lineLenOfPrefix(hit.position)) {
            why = QStringLiteral("occurrence %1 %2: want line %3, column %4")
                      .arg(k)
                      .arg(hitText(hit))
                      .arg(lines.lineNoOfPrefix(hit.position))
                      .arg(lines.lineLenOfPrefix(hit.position));
            return false;
        }
        // The line text is only defined for an occurrence that starts inside a line.
        const QChar first = text[hit.position - 1];
        if (first != u'\r' && first != u'\n' && hit.line != lines.lineTextAt(hit.position - 1)) {
            why = QStringLiteral("occurrence %1 %2: line text of %3 characters, want %4")
                      .arg(k)
                      .arg(hitText(hit))
                      .arg(hit.line.size())
                      .arg(lines.lineTextAt(hit.position - 1).size());
            return false;
        }
    }
    return true;
}

} // namespace FuzzChecks
