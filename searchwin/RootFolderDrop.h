#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QMimeData;

// Lets a folder dragged from a file manager onto the root-path box set the root. A dropped
// file sets the folder it is in; anything that is no local file or folder (text, a web
// address) is left to the box as before.
class RootFolderDrop : public QObject
{
    Q_OBJECT

public:
    explicit RootFolderDrop(QComboBox &box);

    // The root a drop gives (in the platform's own form), or empty when it names no local
    // file or folder that exists. The first local entry counts.
    static QString rootOf(const QMimeData &data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QComboBox &m_box;
};
