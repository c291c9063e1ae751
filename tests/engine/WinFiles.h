#pragma once

#include <QByteArray>
#include <QString>

// Windows fixtures for the engine's tests: files held open the way other programs hold them,
// paths past MAX_PATH, and entries that are no file on disk.
namespace WinFiles {

// A handle on a file as another program may hold it, with the access and share mode
// CreateFileW takes; closed when this goes.
class HeldFile
{
public:
    HeldFile(const QString &path, unsigned long access, unsigned long share);
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    bool isOpen() const;
    // Writes bytes at the file's end through this handle; false on failure.
    bool append(const QByteArray &bytes);

private:
    void *m_handle;
};

// The server end of a named pipe no one writes to, at path() (\\.\pipe\...).
class IdlePipe
{
public:
    explicit IdlePipe(const QString &name);
    ~IdlePipe();
    IdlePipe(const IdlePipe &) = delete;
    IdlePipe &operator=(const IdlePipe &) = delete;

    bool isOpen() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    void *m_handle;
};

// Writes bytes to a file whose path is longer than MAX_PATH: folders of long names below
// root, made through the long form of the path. The file's path ('\' separators), empty on
// failure. removeDeep takes the folders away again.
QString writeDeepFile(const QString &root, const QString &leaf, const QByteArray &bytes);
bool removeDeep(const QString &root);

} // namespace WinFiles
