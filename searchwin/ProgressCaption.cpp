#include "ProgressCaption.h"

#include <array>

namespace {

// The mark characters in turning order.
constexpr std::array<char16_t, 4> marks = {u'\uFF5C', u'\uFF0F', u'\u2015', u'\uFF3C'};

// Index of the mark that follows the character c; anything that is no mark but the last
// three starts the turn again at the first.
int nextIndex(QStringView c)
{
    if (c.size() == 1) {
        for (int i = 0; i < 3; ++i) {
            if (c.at(0) == QChar(marks[size_t(i)]))
                return i + 1;
        }
    }
    return 0;
}

} // namespace

QString ProgressCaption::nextMark(QStringView current)
{
    const QChar mark(marks[size_t(nextIndex(current))]);
    return QLatin1Char(' ') + mark + QLatin1Char(' ');
}

void ProgressCaption::restart(const QString &current, int baseLen, qsizetype rowCount)
{
    const QString caption = m_pending ? text() : current;
    m_mark = nextIndex(QStringView(caption).mid(baseLen + 1, 1));
    m_base = caption.left(baseLen);
    m_count = rowCount;
    m_pending = true;
}

QString ProgressCaption::text() const
{
    return compose(m_mark);
}


QString ProgressCaption::compose(int mark) const
{
    static_assert(marks.size() == MarkCount);
    QString caption;
    caption.reserve(m_base.size() + 24);
    caption += m_base;
    caption += QLatin1Char(' ');
    caption += QChar(marks[size_t(mark)]);
    caption += QLatin1String(" [");
    caption += QString::number(m_count);
    caption += QLatin1Char(']');
    return caption;
}
