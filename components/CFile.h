#pragma once

#include <QObject>
#include <QString>

// Walks the folder tree under Path depth-first, without recursion, the entries of each
// folder in name order. Raises ListProcess for every entry and once more at the end.
// Links to folders are not followed; only regular files (or links to them) are files.
class CFile : public QObject
{
    Q_OBJECT

public:
    enum PathType { End = 0, Folder = 1, File = 2 };

    explicit CFile(QObject *parent = nullptr);
    ~CFile() override;

    QString Path() const;
    void setPath(const QString &path);

    bool Cancel() const;
    void setCancel(bool cancel);

    // Walks synchronously on the calling thread. -1 when stopped by Cancel or when the
    // root does not exist or cannot be opened, 0 when the walk ran to its end.
    int Run();

signals:
    void ListProcess(const QString &vstrPath, int venmPathType, bool &rblnCancel);

private:
    QString m_Path;
    bool m_Cancel = false;
};
