#include "AppIcon.h"

#include <QDir>
#include <QString>

QIcon AppIcon()
{
    // The PNG renderings of packaging/icons/ktr.svg, the picture the desktop shows for the
    // installed program, at the sizes window managers and task bars ask for.
    const QDir folder(QStringLiteral(":/ktr/icons"));
    QIcon icon;
    for (const QString &name : folder.entryList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(folder.filePath(name));
    return icon;
}
