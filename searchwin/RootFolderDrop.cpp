/*
 * Sets a combo box's text from a file or folder dropped on it. eventFilter asks rootOf at each
 * drag step and again at the drop, consumes the event when a folder results, and otherwise passes
 * it on untouched.
 */
#include "RootFolderDrop.h"

#include <QComboBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

RootFolderDrop::RootFolderDrop(QComboBox &box) : QObject(&box), m_box(box)
{
    m_box.setAcceptDrops(true);
    m_box.installEventFilter(this);
    // The line edit is a child widget lying over the box, so drags above it reach it first.
    if (QLineEdit *editor = m_box.lineEdit())
        editor->installEventFilter(this);
}

QString RootFolderDrop::rootOf(const QMimeData &data)
{
    if (!data.hasUrls())
        return QString();
    for (const QUrl &url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo entry(url.toLocalFile());
        // Tested before exists, which holds for folders too and would give the parent: folder /a/b
        // and file /a/b/c.txt both give /a/b.
        if (entry.isDir())
            return QDir::toNativeSeparators(QDir::cleanPath(entry.absoluteFilePath()));
        if (entry.exists())
            return QDir::toNativeSeparators(QDir::cleanPath(entry.absolutePath()));
    }
    return QString();
}

bool RootFolderDrop::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched);
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (rootOf(*drag->mimeData()).isEmpty())
            return false;
        // Copy, whatever the source proposed, so that it does not take the drop for a move and
        // delete its files.
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QString root = rootOf(*drop->mimeData());
        if (root.isEmpty())
            return false;
        m_box.setEditText(root);
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        return true;
    }
    default:
        return false;
    }
}
