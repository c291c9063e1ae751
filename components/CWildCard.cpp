/*
 * Compiles a wildcard text and a case option into an immutable pattern; each match copies the
 * shared pointer under the lock and runs on that copy.
 */
#include "CWildCard.h"

#include "WildPattern.h"

CWildCard::CWildCard()
{
    // Matching dereferences the pattern unchecked, so one must exist from here on.
    compile();
}

CWildCard::~CWildCard() = default;

void CWildCard::setTarget(const QString &target)
{
    m_Target = target;
}

QString CWildCard::WildCard() const
{
    return m_WildCard;
}

void CWildCard::setWildCard(const QString &pattern)
{
    m_WildCard = pattern;
    compile();
}

void CWildCard::setOption(bool ignoreCase)
{
    if (ignoreCase == m_Option)
        return;
    m_Option = ignoreCase;
    compile();
}

bool CWildCard::IsMatch() const
{
    return matches(m_Target);
}

bool CWildCard::matches(QStringView name) const
{
    return compiled()->matches(name);
}

bool CWildCard::matchesPath(QStringView path) const
{
    // With no '/', lastIndexOf gives -1 and mid(0) keeps the whole path.
    return compiled()->matches(path, path.mid(path.lastIndexOf(u'/') + 1));
}

std::shared_ptr<const WildPattern> CWildCard::compiled() const
{
    const std::lock_guard lock(m_CompiledLock);
    return m_Compiled;
}

void CWildCard::compile()
{
    // Built before locking, so matching threads wait only for the swap.
    auto pattern = std::make_shared<const WildPattern>(m_WildCard, m_Option);
    const std::lock_guard lock(m_CompiledLock);
    m_Compiled.swap(pattern); // the old pattern is released outside the lock, by the last user
}
