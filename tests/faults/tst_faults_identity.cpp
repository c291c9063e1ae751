// A save as an ordinary user changes nothing about the file but its bytes: owner, group, mode
// (set-id bits too), link count, extended attributes and ACLs stay, a file with a second name
// or in a read-only folder is written in place (same inode), a link stays a link, and a save
// that cannot be made leaves the original whole and says why. The suite runs as root, so each
// save runs in a child that has become the user nobody, a member of one extra group.

#include "FaultFiles.h"
#include "NobodyRunner.h"
#include "TmpfsMount.h"

#include <CTextFile.h>
#include <NativePath.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using TextFileIo::WriteError;

namespace {

enum class Case { GroupMember, OtherOwnersFile, Setgid, HardLink, Xattr, Acl, FolderDefaultAcl, ReadOnlyFolder,
                  Symlink, NonUtf8Name, ReadOnlyFile, FullDisk, FullDiskHardLink, FullDiskReadOnlyFolder };

// The group the user belongs to besides its own; no group of this system needs to have it.
constexpr gid_t MemberGroup = 4242;

const QByteArray Original = "original line\r\nsecond line\n";

QByteArray nativeOf(const QString &path)
{
    return NativePath::toNative(path);
}

// Plain calls: QFile names files by UTF-8, which cannot name every byte.
bool writeNative(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(nativeOf(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return fd >= 0 && ::close(fd) == 0 && ok;
}

QByteArray readNative(const QString &path)
{
    const int fd = ::open(nativeOf(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<unreadable>";
    QByteArray bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, n);
    ::close(fd);
    return n < 0 ? QByteArray("<unreadable>") : bytes;
}

// Everything about a file but its content.
struct Identity
{
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    ino_t inode = 0;
    std::map<QByteArray, QByteArray> xattrs;
};

bool identityOf(const QByteArray &path, Identity &identity)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return false;
    identity = {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777), st.st_nlink, st.st_ino, {}};
    QByteArray names(65536, '\0');
    const ssize_t size = ::listxattr(path.constData(), names.data(), size_t(names.size()));
    if (size < 0)
        return errno == ENOTSUP;
    names.truncate(size);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        QByteArray value(65536, '\0');
        const ssize_t n = ::getxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (n < 0)
            return false;
        identity.xattrs[name] = value.left(n);
    }
    return true;
}

// An access ACL as the kernel stores it in system.posix_acl_access: version 2, then entries
// of tag, permissions and id, sorted by tag. Here: the owner rw, user 1234 rw, the owning
// group r, mask rw, others r.
QByteArray accessAcl()
{
    QByteArray acl;
    const auto put32 = [&](quint32 v) { v = qToLittleEndian(v); acl.append(reinterpret_cast<const char *>(&v), 4); };
    const auto put16 = [&](quint16 v) { v = qToLittleEndian(v); acl.append(reinterpret_cast<const char *>(&v), 2); };
    const quint32 none = 0xFFFFFFFF;
    put32(2);
    for (const auto &[tag, perm, id] : {std::tuple<quint16, quint16, quint32>{0x01, 6, none}, {0x02, 6, 1234},
                                        {0x04, 4, none}, {0x10, 6, none}, {0x20, 4, none}}) {
        put16(tag);
        put16(perm);
        put32(id);
    }
    return acl;
}

bool setXattr(const QByteArray &path, const char *name, const QByteArray &value)
{
    return ::setxattr(path.constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

bool chownPath(const QString &path, uid_t uid, gid_t gid)
{
    return ::lchown(nativeOf(path).constData(), uid, gid) == 0;
}

bool chmodPath(const QString &path, mode_t mode)
{
    return ::chmod(nativeOf(path).constData(), mode) == 0;
}

// Fills the file system holding folder until a write fails.
void fill(const QString &folder)
{
    const int fd = ::open(nativeOf(folder + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), size_t(block.size())) == ssize_t(block.size())) {
    }
    while (::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
}

} // namespace

Q_DECLARE_METATYPE(Case)
Q_DECLARE_METATYPE(WriteError)

class tst_faults_identity : public QObject
{
    Q_OBJECT

private slots:
    void save_data();
    void save();
};

void tst_faults_identity::save_data()
{
    QTest::addColumn<Case>("setup");
    QTest::addColumn<bool>("asRoot");
    QTest::addColumn<bool>("inPlace"); // the file keeps its inode
    QTest::addColumn<WriteError>("error");
    QTest::newRow("group member: 0664 file of the user's other group") << Case::GroupMember << false << false << WriteError::None;
    QTest::newRow("another owner's group-writable file") << Case::OtherOwnersFile << false << true << WriteError::None;
    QTest::newRow("setgid 02775") << Case::Setgid << false << false << WriteError::None;
    QTest::newRow("hard link") << Case::HardLink << false << true << WriteError::None;
    QTest::newRow("hard link, as root") << Case::HardLink << true << true << WriteError::None;
    QTest::newRow("user xattr") << Case::Xattr << false << false << WriteError::None;
    QTest::newRow("user xattr, as root") << Case::Xattr << true << false << WriteError::None;
    QTest::newRow("access ACL") << Case::Acl << false << false << WriteError::None;
    QTest::newRow("access ACL, as root") << Case::Acl << true << false << WriteError::None;
    QTest::newRow("folder's default ACL, file without") << Case::FolderDefaultAcl << false << false << WriteError::None;
    QTest::newRow("writable file in a read-only folder") << Case::ReadOnlyFolder << false << true << WriteError::None;
    QTest::newRow("writable file in a read-only folder, as root") << Case::ReadOnlyFolder << true << true << WriteError::None;
    QTest::newRow("symlink to a file in another folder") << Case::Symlink << false << false << WriteError::None;
    QTest::newRow("name that is not UTF-8") << Case::NonUtf8Name << false << false << WriteError::None;
    QTest::newRow("read-only file") << Case::ReadOnlyFile << false << true << WriteError::ReadOnlyFile;
    QTest::newRow("full disk") << Case::FullDisk << false << true << WriteError::DiskFull;
    QTest::newRow("full disk, hard link (in place)") << Case::FullDiskHardLink << false << true << WriteError::DiskFull;
    QTest::newRow("full disk, read-only folder (in place)") << Case::FullDiskReadOnlyFolder << false << true << WriteError::DiskFull;
}

void tst_faults_identity::save()
{
    QFETCH(Case, setup);
    QFETCH(bool, asRoot);
    QFETCH(bool, inPlace);
    QFETCH(WriteError, error);
    QString why;
    if (!NobodyRunner::available(why))
        QSKIP(qPrintable(why));
    const uid_t user = NobodyRunner::uid();
    const gid_t group = NobodyRunner::gid();

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    QVERIFY(chmodPath(tmp.path(), 0755));
    // The user's temp folder, where a copy of the old content goes when its own folder is read-only.
    const QString userTmp = tmp.filePath(QStringLiteral("usertmp"));
    const QString folder = tmp.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(userTmp));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(chownPath(userTmp, user, group) && chmodPath(userTmp, 0700));
    std::unique_ptr<TmpfsMount> tmpfs;
    if (setup == Case::FullDisk || setup == Case::FullDiskHardLink || setup == Case::FullDiskReadOnlyFolder) {
        tmpfs = std::make_unique<TmpfsMount>(folder, 64 * 1024);
        if (!tmpfs->ok())
            QSKIP(qPrintable(tmpfs->why()));
    }
    QVERIFY(chownPath(folder, user, group) && chmodPath(folder, 0755));

    QString file = folder + QStringLiteral("/file.txt");
    QString savedPath = file; // the path the save is given
    QString other;            // a second name, or a sibling, that must stay as it should
    QStringList folders{folder};
    if (setup == Case::NonUtf8Name) {
        file = NativePath::fromNative(nativeOf(folder) + "/a\xff.txt");
        savedPath = file;
        other = NativePath::fromNative(nativeOf(folder) + "/a\xfe.txt");
        QVERIFY(writeNative(other, "sibling\n"));
    }
    if (setup == Case::Symlink) {
        const QString targetFolder = tmp.filePath(QStringLiteral("target"));
        QVERIFY(QDir().mkpath(targetFolder));
        QVERIFY(chownPath(targetFolder, user, group));
        file = targetFolder + QStringLiteral("/file.txt");
        savedPath = folder + QStringLiteral("/link.txt");
        QVERIFY(::symlink("../target/file.txt", nativeOf(savedPath).constData()) == 0);
        QVERIFY(chownPath(savedPath, user, group));
        folders << targetFolder;
    }
    QVERIFY(writeNative(file, Original));
    QVERIFY(chownPath(file, user, group) && chmodPath(file, 0644));
    const QByteArray nativeFile = nativeOf(file);

    switch (setup) {
    case Case::GroupMember:
        QVERIFY(chownPath(file, user, MemberGroup) && chmodPath(file, 0664));
        break;
    case Case::OtherOwnersFile:
        // The user may write the file and its folder, but cannot give a new file root as owner.
        QVERIFY(chownPath(folder, 0, MemberGroup) && chmodPath(folder, 0775));
        QVERIFY(chownPath(file, 0, MemberGroup) && chmodPath(file, 0664));
        break;
    case Case::Setgid:
        // With group execute a write clears setgid: the mode must be set after the last write.
        QVERIFY(chownPath(file, user, MemberGroup) && chmodPath(file, 02775));
        break;
    case Case::HardLink:
    case Case::FullDiskHardLink:
        other = folder + QStringLiteral("/second name.txt");
        QVERIFY(::link(nativeFile.constData(), nativeOf(other).constData()) == 0);
        break;
    case Case::Xattr:
        if (!setXattr(nativeFile, "user.origin", "kept value"))
            QSKIP(qPrintable(QStringLiteral("the temp folder's file system takes no user xattrs (%1)")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        break;
    case Case::Acl:
        if (!setXattr(nativeFile, "system.posix_acl_access", accessAcl()))
            QSKIP(qPrintable(QStringLiteral("the temp folder's file system takes no ACLs (%1)")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        break;
    case Case::FolderDefaultAcl:
        // A new file in this folder inherits an ACL that the original does not have.
        if (!setXattr(nativeOf(folder), "system.posix_acl_default", accessAcl()))
            QSKIP(qPrintable(QStringLiteral("the temp folder's file system takes no ACLs (%1)")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
        break;
    case Case::ReadOnlyFile:
        QVERIFY(chmodPath(file, 0444));
        break;
    case Case::ReadOnlyFolder:
    case Case::Symlink:
    case Case::NonUtf8Name:
    case Case::FullDisk:
    case Case::FullDiskReadOnlyFolder:
        break;
    }
    if (setup == Case::FullDisk || setup == Case::FullDiskHardLink || setup == Case::FullDiskReadOnlyFolder)
        fill(folder);
    if (setup == Case::ReadOnlyFolder || setup == Case::FullDiskReadOnlyFolder)
        QVERIFY(chmodPath(folder, 0555));

    Identity before;
    QVERIFY(identityOf(nativeFile, before));
    std::vector<QList<QByteArray>> entriesBefore;
    for (const QString &f : folders)
        entriesBefore.push_back(FaultFiles::entryNames(f));

    // Larger than the original, and than what is left on the full tmpfs.
    const QString edited = QStringLiteral("edited line\r\n").repeated(2000) + QString::fromLatin1(Original);
    const int code = NobodyRunner::runInChild(asRoot, {MemberGroup}, [&] {
        ::setenv("TMPDIR", nativeOf(userTmp).constData(), 1);
        CTextFile textFile;
        textFile.setPath(savedPath);
        QString text;
        if (!textFile.ReadText(text) || text != QString::fromLatin1(Original))
            return 120;
        const CTextFile::WriteStatus status = textFile.write(edited, textFile.format());
        if (status == CTextFile::WriteStatus::Unencodable)
            return 121;
        if ((status == CTextFile::WriteStatus::Written) != (textFile.lastWriteError() == WriteError::None))
            return 122;
        return int(textFile.lastWriteError());
    });
    ::chmod(nativeOf(folder).constData(), 0755);
    QCOMPARE(code, int(error));

    const QByteArray expected = error == WriteError::None ? edited.toLatin1() : Original;
    QCOMPARE(readNative(file), expected);
    Identity after;
    QVERIFY(identityOf(nativeFile, after));
    QCOMPARE(after.uid, before.uid);
    QCOMPARE(after.gid, before.gid);
    QCOMPARE(QString::number(after.mode, 8), QString::number(before.mode, 8));
    QCOMPARE(after.links, before.links);
    QCOMPARE(after.xattrs, before.xattrs);
    if (inPlace)
        QCOMPARE(after.inode, before.inode);
    if (setup == Case::HardLink || setup == Case::FullDiskHardLink)
        QCOMPARE(readNative(other), expected); // still one file with two names
    if (setup == Case::NonUtf8Name)
        QCOMPARE(readNative(other), QByteArray("sibling\n"));
    if (setup == Case::Symlink) {
        struct stat st;
        QVERIFY(::lstat(nativeOf(savedPath).constData(), &st) == 0);
        QVERIFY(S_ISLNK(st.st_mode));
    }
    // No temporary file or copy of the old content left anywhere.
    for (size_t i = 0; i < size_t(folders.size()); ++i)
        QCOMPARE(FaultFiles::entryNames(folders[qsizetype(i)]), entriesBefore[i]);
    QCOMPARE(FaultFiles::entryNames(userTmp), QList<QByteArray>());
    if (setup == Case::NonUtf8Name)
        QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), folder}); // QTemporaryDir cannot name it
}

QTEST_GUILESS_MAIN(tst_faults_identity)
#include "tst_faults_identity.moc"
