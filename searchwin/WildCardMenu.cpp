#include "WildCardMenu.h"

#include <QAction>
#include <QMenu>

namespace WildCardMenu {

namespace {

// Each backslash is one character; the operators are five characters, a space on each side.
constexpr std::array<const char16_t *, ItemCount> captions = {
    u"*",     u"?",     u"[\\n]",  u"[\\]",   u" \\oo ", u" \\ox ", u" \\on ",
    u" \\ao ", u" \\an ", u" \\eo ", u" \\en ", u" \\io ", u" \\in ",
};

} // namespace

QString caption(int index)
{
    if (index < 0 || index >= ItemCount)
        return {};
    return QString::fromUtf16(captions[size_t(index)]);
}

QMenu *create(QWidget *owner)
{
    auto *menu = new QMenu(QStringLiteral("WildCardOption"), owner);
    menu->setObjectName(QStringLiteral("mnuWildCardOption"));
    for (int i = 0; i < ItemCount; ++i) {
        QAction *item = menu->addAction(caption(i));
        item->setObjectName(QStringLiteral("mnuWildCardOptionList_%1").arg(i));
        item->setData(i);
    }
    return menu;
}

} // namespace WildCardMenu
