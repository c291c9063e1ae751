#pragma once

#include <QString>

// The immutable attribute (chattr +i) on a file or folder for the life of the object: it
// cannot be changed, replaced, renamed over or, for a folder, written into, by anyone,
// root included. ok() false, with the reason, where the file system or the user cannot.
class ImmutableFlag
{
public:
    explicit ImmutableFlag(const QString &path);
    ~ImmutableFlag();
    ImmutableFlag(const ImmutableFlag &) = delete;
    ImmutableFlag &operator=(const ImmutableFlag &) = delete;

    bool ok() const { return m_set; }
    QString why() const { return m_why; }

private:
    bool setFlag(bool on);

    QString m_path;
    bool m_set = false;
    QString m_why;
};
