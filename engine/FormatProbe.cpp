#include "FormatProbe.h"

#include "EncodingChoice.h"

#include <QByteArray>

namespace FormatProbe {

namespace {

// n bytes from offset: in held when it has them, else read into store. Fewer at the end.
std::optional<QByteArrayView> bytesAt(FileReading::Handle file, QByteArrayView held, bool whole, qint64 offset, qint64 n,
                                      QByteArray &store)
{
    if (whole) {
        offset = std::min<qint64>(offset, held.size());
        return held.sliced(qsizetype(offset), qsizetype(std::min<qint64>(n, held.size() - offset)));
    }
    if (offset + n <= held.size())
        return held.sliced(qsizetype(offset), qsizetype(n));
    store.resize(qsizetype(n));
    const qint64 got = FileReading::readFully(file, store.data(), n, -1, offset);
    if (got < 0)
        return std::nullopt;
    store.truncate(qsizetype(got));
    return QByteArrayView(store);
}

} // namespace

std::optional<Choice> choose(FileReading::Handle file, qint64 telling, QByteArrayView held, bool whole)
{
    QByteArray headStore;
    const std::optional<QByteArrayView> head = bytesAt(file, held, whole, 0, 4, headStore);
    if (!head)
        return std::nullopt;
    Choice choice;
    choice.textStart = EncodingChoice::bomLength(*head);
    if (choice.textStart > 0 || telling < 0) {
        // A BOM decides alone; a text without telling bytes reads the same in every candidate.
        choice.format = EncodingChoice::choose(*head, QByteArrayView());
        return choice;
    }
    // The sample begins at most SampleLeadBytes before the telling byte (where its line
    // begins), so the bytes from a little further back give the same start as the whole text.
    const qint64 from = std::max<qint64>(0, telling - EncodingChoice::SampleLeadBytes - 2);
    QByteArray store;
    const std::optional<QByteArrayView> near =
        bytesAt(file, held, whole, from, telling - from + EncodingChoice::SampleBytes, store);
    if (!near)
        return std::nullopt;
    const qsizetype start = EncodingChoice::sampleStart(*near);
    const QByteArrayView sample =
        start < 0 ? QByteArrayView() : near->sliced(start, std::min(EncodingChoice::SampleBytes, near->size() - start));
    choice.format = EncodingChoice::choose(*head, sample);
    return choice;
}

} // namespace FormatProbe
