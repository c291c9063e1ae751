#pragma once

#include <QString>

// A folder bound onto itself read-only for the life of the object (needs CAP_SYS_ADMIN):
// writing into it fails with EROFS for every user, root included.
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const QString &folder);
    ~ReadOnlyMount();
    ReadOnlyMount(const ReadOnlyMount &) = delete;
    ReadOnlyMount &operator=(const ReadOnlyMount &) = delete;

    bool ok() const { return m_readOnly; }
    QString why() const { return m_why; }

private:
    QString m_folder;
    bool m_bound = false;
    bool m_readOnly = false;
    QString m_why;
};
