#include "WalkRule.h"

WalkRule::WalkRule(const QString &wildCard, FolderTest enterFolder)
    : m_wildCard(wildCard)
    , m_names(wildCard, true)
    , m_enterFolder(std::move(enterFolder))
{
}
