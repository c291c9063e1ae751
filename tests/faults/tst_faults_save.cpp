// Saving where it cannot succeed: a read-only or immutable file, a read-only-mounted folder,
// a full file system, a folder that is gone. Each case runs through CTextFile and through the
// viewer's Save: the write fails, the viewer says so and why, and the original file is
// byte-identical with no stray temporary file beside it. A writable file in a read-only or
// immutable folder is saved (in place), with nothing left beside it either.
//
// The tests run as root, and root ignores permission bits in the kernel; the product counts
// them for root too (a file without write bits is read-only to everybody). The immutable
// attribute and the read-only mount hold for root in the kernel itself, and saveAsNobody
// runs the permission cases as the user nobody, where the kernel enforces the bits.
//
// On Windows the read-only attribute refuses a save, and so does a file another program holds
// open without sharing writes; owners, modes, mounts and the immutable flag are POSIX matters.

#include "FaultFiles.h"
#ifdef Q_OS_UNIX
#include "ImmutableFlag.h"
#include "NobodyRunner.h"
#include "ReadOnlyMount.h"
#include "TmpfsMount.h"
#endif

#include <CTextFile.h>
#include <FormFileView.h>
#include <Messages.h>

#include <QDir>
#include <QFile>
#include <TextFileIo.h>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <sys/sysmacros.h>
#else
#include <qt_windows.h>
#endif

using FaultFiles::contentOf;
using FaultFiles::entryNames;
using FaultFiles::putFile;

namespace {

enum class Fault { None, ReadOnlyFile, ImmutableFile, ReadOnlyFolder, ImmutableFolder, ReadOnlyMountedFolder,
                   FullFileSystem, FolderRemoved, HeldExclusively, HeldForReading };

// Holds whatever a fault needs for as long as the test runs, and undoes it at the end.
struct FaultState
{
#ifdef Q_OS_UNIX
    std::unique_ptr<TmpfsMount> tmpfs;
    std::unique_ptr<ImmutableFlag> immutable;
    std::unique_ptr<ReadOnlyMount> readOnly;
#else
    std::unique_ptr<FaultFiles::HeldOpen> held;
#endif
    QString skip;
};

#ifdef Q_OS_UNIX
// Fills the file system holding folder until a write fails.
void fill(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    // Byte by byte into the last partial block.
    while (filler.write("f", 1) == 1 && filler.flush()) {
    }
}
#endif

// Records every message box and answers Yes to questions.
class YesToAll
{
public:
    YesToAll()
    {
        Messages::setAnswerer([this](Messages::Kind kind, const QString &text, const QString &) {
            texts << text;
            return kind == Messages::Kind::Question ? Messages::Answer::Yes : Messages::Answer::Ok;
        });
    }
    ~YesToAll() { Messages::setAnswerer({}); }
    YesToAll(const YesToAll &) = delete;
    YesToAll &operator=(const YesToAll &) = delete;

    QStringList texts;
};

} // namespace

Q_DECLARE_METATYPE(Fault)
Q_DECLARE_METATYPE(TextFileIo::WriteError)

class tst_faults_save : public QObject
{
    Q_OBJECT

private slots:
    void saveFails_data();
    void saveFails();
#ifdef Q_OS_UNIX
    void saveAsNobody_data();
    void saveAsNobody();
#endif
    void openRefused_data();
    void openRefused();
    void binaryUnchangedSave_data();
    void binaryUnchangedSave();
};

void tst_faults_save::saveFails_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("original");
    QTest::addColumn<TextFileIo::WriteError>("error");
    using TextFileIo::WriteError;
    const QByteArray crlf = "first line\r\nzweite Zeile \xc3\xbc\r\n";
    const QByteArray sjis = "\x8c\x9f\x8d\xf5\x82\xb7\x82\xe9\r\n"; // Shift_JIS
    QTest::newRow("no fault (the save succeeds)") << Fault::None << crlf << WriteError::None;
    QTest::newRow("folder removed") << Fault::FolderRemoved << crlf << WriteError::Gone;
#ifdef Q_OS_WIN
    QTest::newRow("read-only attribute") << Fault::ReadOnlyFile << crlf << WriteError::ReadOnlyFile;
    QTest::newRow("held by another program, shared for nothing") << Fault::HeldExclusively << sjis << WriteError::InUse;
    QTest::newRow("held by another program, shared for reading") << Fault::HeldForReading << crlf << WriteError::InUse;
#else
    QTest::newRow("read-only file (mode 0444)") << Fault::ReadOnlyFile << crlf << WriteError::ReadOnlyFile;
    QTest::newRow("immutable file (chattr +i)") << Fault::ImmutableFile << sjis << WriteError::ReadOnlyFile;
    QTest::newRow("read-only folder (mode 0555): saved in place") << Fault::ReadOnlyFolder << crlf << WriteError::None;
    QTest::newRow("immutable folder (chattr +i): saved in place") << Fault::ImmutableFolder << crlf << WriteError::None;
    QTest::newRow("read-only mount") << Fault::ReadOnlyMountedFolder << sjis << WriteError::ReadOnlyFile;
    QTest::newRow("full file system (64 KiB tmpfs)") << Fault::FullFileSystem << crlf.repeated(500) << WriteError::DiskFull;
#endif
}

void tst_faults_save::saveFails()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, original);
    QFETCH(TextFileIo::WriteError, error);
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("folder"));
    const QString path = folder + QStringLiteral("/file.txt");
    QVERIFY(QDir().mkpath(folder));
    FaultState state;
#ifdef Q_OS_UNIX
    if (fault == Fault::FullFileSystem) {
        state.tmpfs = std::make_unique<TmpfsMount>(folder, 64 * 1024);
        if (!state.tmpfs->ok())
            QSKIP(qPrintable(state.tmpfs->why()));
    }
#endif
    QVERIFY(putFile(path, original));

    CTextFile textFile;
    textFile.setPath(path);
    QString text;
    QVERIFY(textFile.ReadText(text));
    YesToAll messages;
    FormFileView view;
    view.setPath(path);
    QVERIFY(!view.Error());
    view.selectFileRange(0, 0);
    view.ReplaceSelText(QStringLiteral("edited "));

    switch (fault) {
    case Fault::None:
        break;
#ifdef Q_OS_WIN
    case Fault::ReadOnlyFile:
        QVERIFY(FaultFiles::setAttributes(path, FILE_ATTRIBUTE_READONLY));
        break;
    case Fault::HeldExclusively:
    case Fault::HeldForReading:
        state.held = std::make_unique<FaultFiles::HeldOpen>(path, fault == Fault::HeldForReading ? FILE_SHARE_READ : 0);
        QVERIFY(state.held->ok());
        break;
    case Fault::ImmutableFile:
    case Fault::ReadOnlyFolder:
    case Fault::ImmutableFolder:
    case Fault::ReadOnlyMountedFolder:
    case Fault::FullFileSystem:
        QFAIL("no such fault on Windows");
#else
    case Fault::ReadOnlyFile:
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        break;
    case Fault::ImmutableFile:
        state.immutable = std::make_unique<ImmutableFlag>(path);
        break;
    case Fault::ReadOnlyFolder:
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        break;
    case Fault::ImmutableFolder:
        state.immutable = std::make_unique<ImmutableFlag>(folder);
        break;
    case Fault::ReadOnlyMountedFolder:
        state.readOnly = std::make_unique<ReadOnlyMount>(folder);
        if (!state.readOnly->ok())
            QSKIP(qPrintable(state.readOnly->why()));
        break;
    case Fault::FullFileSystem:
        fill(folder);
        break;
    case Fault::HeldExclusively:
    case Fault::HeldForReading:
        QFAIL("no such fault on POSIX systems");
#endif
    case Fault::FolderRemoved:
        QVERIFY(QDir(folder).removeRecursively());
        break;
    }
#ifdef Q_OS_UNIX
    if (state.immutable && !state.immutable->ok())
        QSKIP(qPrintable(state.immutable->why()));
#endif
    const QList<QByteArray> entriesBefore = entryNames(folder);

    // The viewer first (a save after the component's would find the file changed on disk):
    // Save asks, fails and says so.
    view.mnuSave_Click();
    const QByteArray afterView = contentOf(path);
    // The component: the write reports failure.
    const CTextFile::WriteStatus status = textFile.write(QStringLiteral("component ") + text, textFile.format());

    const QString asked = QStringLiteral("May I save this Text?");
    QCOMPARE(textFile.lastWriteError(), error);
    if (error == TextFileIo::WriteError::None) {
        QCOMPARE(status, CTextFile::WriteStatus::Written);
        QCOMPARE(messages.texts, QStringList{asked});
        QCOMPARE(afterView, QByteArray("edited ") + original);
        QCOMPARE(contentOf(path), QByteArray("component ") + original);
        QCOMPARE(entryNames(folder), entriesBefore);
        return;
    }
    QCOMPARE(status, CTextFile::WriteStatus::Failed);
    QCOMPARE(messages.texts, QStringList({asked, QStringLiteral("A file cannot be saved.\r\n") + TextFileIo::describe(error)}));
    QCOMPARE(entryNames(folder), entriesBefore); // no temporary file left behind
    if (fault == Fault::FolderRemoved) {
        QVERIFY(!QFile::exists(path));
        return;
    }
    // A file held without shared reading is looked at once it is let go.
    if (fault != Fault::HeldExclusively)
        QCOMPARE(contentOf(path), original);
    if (fault == Fault::FullFileSystem)
        return; // the file lives in the tmpfs
    state = FaultState(); // lift the fault: the file is still the original
#ifdef Q_OS_UNIX
    ::chmod(QFile::encodeName(folder).constData(), 0755);
#else
    FaultFiles::Identity identity;
    QVERIFY(FaultFiles::identityOf(path, identity));
    QCOMPARE(bool(identity.attributes & FILE_ATTRIBUTE_READONLY), fault == Fault::ReadOnlyFile);
    QVERIFY(FaultFiles::setAttributes(path, FILE_ATTRIBUTE_NORMAL));
#endif
    QCOMPARE(contentOf(path), original);
}

#ifdef Q_OS_UNIX
void tst_faults_save::saveAsNobody_data()
{
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("saves");
    QTest::newRow("writable (the save succeeds)") << 0644 << 0755 << true;
    QTest::newRow("read-only file in a writable folder") << 0444 << 0755 << false;
    QTest::newRow("writable file in a read-only folder (saved in place)") << 0644 << 0555 << true;
    QTest::newRow("unreadable, unwritable file") << 0000 << 0755 << false;
}

// The same as the user nobody, who owns the file and its folder: here the kernel itself
// refuses, and a read-only file must not be replaced by renaming a new file over it; a
// writable file in a read-only folder is written in place.
void tst_faults_save::saveAsNobody()
{
    QFETCH(int, fileMode);
    QFETCH(int, folderMode);
    QFETCH(bool, saves);
    QString why;
    if (!NobodyRunner::available(why))
        QSKIP(qPrintable(why));
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("folder"));
    const QString path = folder + QStringLiteral("/file.txt");
    QVERIFY(QDir().mkpath(folder));
    const QByteArray original = "original text\n";
    QVERIFY(putFile(path, original));
    QVERIFY(NobodyRunner::handOver(folder));
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);

    QByteArray out;
    QCOMPARE(NobodyRunner::run(QStringLiteral(KTR_FAULT_PROBE), {QStringLiteral("save"), path, QStringLiteral("new text\n")}, out), 0);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    QVERIFY2(out.contains(saves ? "WRITE\tWritten" : "WRITE\tFailed"), out.constData());
    QCOMPARE(contentOf(path), saves ? QByteArray("new text\n") : original);
    QCOMPARE(entryNames(folder), QList<QByteArray>{"file.txt"});
    struct stat st {};
    QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), fileMode); // a save keeps the file's mode
}
#endif

void tst_faults_save::openRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << QStringLiteral("missing");
    QTest::newRow("folder") << QStringLiteral("folder");
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO without a writer") << QStringLiteral("fifo");
    QTest::newRow("endless device") << QStringLiteral("device");
#else
    QTest::newRow("the NUL device") << QStringLiteral("nul");
#endif
}

// A hit whose file has since gone or become something else: opening it must neither hang
// (a FIFO blocks on open, /dev/zero never ends) nor show an empty text that Save would
// write over the file. The viewer says "A file cannot be read." and stays refused.
void tst_faults_save::openRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    QString path = tmp.filePath(QStringLiteral("hit.txt"));
    if (kind == u"folder")
        QVERIFY(QDir().mkpath(path));
#ifdef Q_OS_WIN
    else if (kind == u"nul")
        path = QStringLiteral("\\\\.\\NUL");
#else
    const QByteArray native = QFile::encodeName(path);
    if (kind == u"fifo")
        QVERIFY(::mkfifo(native.constData(), 0644) == 0);
    else if (kind == u"device" && ::mknod(native.constData(), S_IFCHR | 0644, makedev(1, 5)) != 0)
        QSKIP("this system does not let the test make a device node");
#endif

    YesToAll messages;
    FormFileView view;
    view.setPath(path);
    QVERIFY(view.Error());
    QCOMPARE(messages.texts, QStringList{QStringLiteral("A file cannot be read.")});
}

void tst_faults_save::binaryUnchangedSave_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QTest::newRow("every byte value") << all.repeated(8);
    QTest::newRow("NUL bytes and lone CRs") << QByteArray("a\0b\rc\r\r\n\0\0d\n\r", 13);
    QTest::newRow("invalid UTF-8") << QByteArray("ok \xc3\x28 \xa0\xa1 \xed\xa0\x80 \xf4\x90\x80\x80");
    QTest::newRow("Unicode line and paragraph separators")
        << QByteArray("a\xe2\x80\xa8" "b\xe2\x80\xa9" "c\xc2\x85" "d\x0c" "e\x0b" "f\r\n" "g\n");
    QTest::newRow("UTF-16 LE, odd length") << QByteArray("\xff\xfe" "A\0B\0C", 7);
}

// A binary file opened in the viewer and saved without a change comes back byte for byte.
void tst_faults_save::binaryUnchangedSave()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("blob.bin"));
    QVERIFY(putFile(path, bytes));
    YesToAll messages;
    FormFileView view;
    view.setPath(path);
    QVERIFY(!view.Error());
    view.mnuSave_Click();
    QCOMPARE(messages.texts, QStringList{QStringLiteral("May I save this Text?")});
    QCOMPARE(contentOf(path), bytes);
}

QTEST_MAIN(tst_faults_save)
#include "tst_faults_save.moc"
