#pragma once

#include <QByteArray>
#include <QString>

// Windows fixtures for the engine's tests: files held open the way other programs hold them,
// and a pipe, which is no file on disk. (Paths past MAX_PATH: WalkFixtures::makeChain.)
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

// A file holding bytes below root at a path longer than MAX_PATH (five folders of 60
// characters); its path ('\\' separators), empty on failure. Its folders go with the object.
class DeepFile
{
public:
    DeepFile(const QString &root, const QByteArray &bytes);
    ~DeepFile();
    DeepFile(const DeepFile &) = delete;
    DeepFile &operator=(const DeepFile &) = delete;

    QString path() const { return m_path; }

private:
    QString m_top;
    QString m_path;
};

} // namespace WinFiles
