#include "ViewerLimit.h"

#include <QByteArray>

#include <algorithm>

namespace ViewerLimit {

qint64 characters()
{
    const QByteArray value = qgetenv(VariableName).trimmed();
    if (value.isEmpty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return DefaultCharacters;
    bool ok = false;
    const qint64 asked = value.toLongLong(&ok);
    // Digits beyond a 64-bit number ask for more than any text box holds, as 0 does.
    if (!ok || asked == 0)
        return MostCharacters;
    return std::min(asked, MostCharacters);
}

} // namespace ViewerLimit
