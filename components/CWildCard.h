#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <mutex>

class WildPattern;

// Matches file names against a wildcard pattern (see the README for the language).
// The pattern is compiled once, when it or the option is set. IsMatch and matches are const
// and may be called from any number of threads, also while another thread sets a new pattern:
// each call uses either the old or the new compiled pattern whole.
class CWildCard
{
public:
    CWildCard();
    ~CWildCard();
    CWildCard(const CWildCard &) = delete;
    CWildCard &operator=(const CWildCard &) = delete;

    void setTarget(const QString &target);
    QString WildCard() const;
    void setWildCard(const QString &pattern);
    // true: letter case does not count in names.
    void setOption(bool ignoreCase);
    // Whether Target matches WildCard.
    bool IsMatch() const;
    // Whether name matches WildCard; leaves Target alone. Every term tests name as it is.
    bool matches(QStringView name) const;
    // Whether the file at path matches WildCard: path is relative to the root, '/'-separated
    // and beginning with '/' ("/src/main.cpp"); terms holding a '/' test it whole, the others
    // its last part.
    bool matchesPath(QStringView path) const;

private:
    void compile();
    std::shared_ptr<const WildPattern> compiled() const;

    QString m_Target;
    QString m_WildCard;
    bool m_Option = false;
    // Guards only the swap and the copy of the pointer; matching runs outside the lock.
    mutable std::mutex m_CompiledLock;
    std::shared_ptr<const WildPattern> m_Compiled;
};
