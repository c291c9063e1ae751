#pragma once

#include <QString>

// Matches file names against a wildcard pattern (see the README for the language).
class CWildCard
{
public:
    void setTarget(const QString &target);
    QString WildCard() const;
    void setWildCard(const QString &pattern);
    // true: letter case does not count in names.
    void setOption(bool ignoreCase);
    bool IsMatch() const;

private:
    QString m_Target;
    QString m_WildCard;
    bool m_Option = false;
};
