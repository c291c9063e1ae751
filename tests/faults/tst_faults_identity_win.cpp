// A save on Windows changes nothing about the file but its bytes: its attributes stay, a file
// with a second name (a hard link) is written in place and keeps both names as one file, a
// symbolic link stays a link to the file it names, a file another program holds open is saved
// where the sharing allows it and refused with the reason where it does not, names beyond
// MAX_PATH and outside the Basic Multilingual Plane are written under those names, and no
// temporary file is left beside the file.

#include "FaultFiles.h"

#include <CTextFile.h>
#include <NativePath.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <qt_windows.h>

#include <algorithm>
#include <memory>

using FaultFiles::Identity;
using TextFileIo::WriteError;

namespace {

enum class Case { Plain, Attributes, HardLink, Symlink, WideName, LongPath, ReadOnly, HeldSharingAll,
                  HeldSharingNoDelete, HeldSharingRead };

const QByteArray Original = "original line\r\nsecond line\r\n";

// What a case sets up: the path the viewer saves, the file whose bytes it must change, the
// names its folder must hold afterwards.
struct Fixture
{
    QString path;
    QString file;
    QString folder;
    QString secondName;
    std::unique_ptr<FaultFiles::HeldOpen> held;
};

QList<QByteArray> sorted(QList<QByteArray> names)
{
    std::sort(names.begin(), names.end());
    return names;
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
    QTest::addColumn<Case>("kind");
    QTest::addColumn<WriteError>("error");
    // Written in place (or not at all) the file index stays; replaced, the new file has its own.
    QTest::addColumn<bool>("sameFile");
    QTest::newRow("plain file: replaced") << Case::Plain << WriteError::None << false;
    QTest::newRow("hidden, system, archive: replaced") << Case::Attributes << WriteError::None << false;
    QTest::newRow("hard link: in place, both names") << Case::HardLink << WriteError::None << true;
    QTest::newRow("symbolic link to a file in another folder") << Case::Symlink << WriteError::None << false;
    QTest::newRow("name outside the BMP") << Case::WideName << WriteError::None << false;
    QTest::newRow("path beyond MAX_PATH") << Case::LongPath << WriteError::None << false;
    QTest::newRow("read-only attribute") << Case::ReadOnly << WriteError::ReadOnlyFile << true;
    QTest::newRow("held open, every sharing: replaced") << Case::HeldSharingAll << WriteError::None << false;
    QTest::newRow("held open without shared deletion: in place") << Case::HeldSharingNoDelete << WriteError::None
                                                                  << true;
    QTest::newRow("held open, shared for reading") << Case::HeldSharingRead << WriteError::InUse << true;
}

void tst_faults_identity::save()
{
    QFETCH(Case, kind);
    QFETCH(WriteError, error);
    QFETCH(bool, sameFile);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    Fixture fixture;
    fixture.folder = tmp.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(fixture.folder));
    fixture.path = fixture.folder + QStringLiteral("/file.txt");
    if (kind == Case::WideName)
        fixture.path = fixture.folder + QStringLiteral("/\u732B \U0001F408 \u00E9.txt");
    if (kind == Case::LongPath) {
        // Each folder name well within a component's limit; together beyond MAX_PATH.
        const QString deep = fixture.folder + QStringLiteral("/") + QString(120, u'd') + QStringLiteral("/")
            + QString(120, u'e');
        QVERIFY(FaultFiles::makeDeepTree(fixture.folder, 1, QByteArray(120, 'd'), "") == 1);
        QVERIFY(FaultFiles::makeDeepTree(fixture.folder + QStringLiteral("/") + QString(120, u'd'), 1,
                                         QByteArray(120, 'e'), "") == 1);
        fixture.folder = deep;
        fixture.path = deep + QStringLiteral("/file.txt");
        QVERIFY(fixture.path.size() > MAX_PATH);
    }
    fixture.file = fixture.path;
    // The fixture through the long form, which reaches any path length.
    const auto put = [](const QString &path, const QByteArray &bytes) {
        const HANDLE file = CreateFileW(NativePath::toWin32Long(path).toStdWString().c_str(), GENERIC_WRITE, 0,
                                        nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD written = 0;
        const bool ok = file != INVALID_HANDLE_VALUE && WriteFile(file, bytes.constData(), DWORD(bytes.size()),
                                                                  &written, nullptr);
        return file != INVALID_HANDLE_VALUE && CloseHandle(file) && ok && written == DWORD(bytes.size());
    };
    QVERIFY(put(fixture.file, Original));
    QList<QByteArray> names{FaultFiles::entryNames(fixture.folder)};

    switch (kind) {
    case Case::Attributes:
        QVERIFY(FaultFiles::setAttributes(fixture.file,
                                          FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE));
        break;
    case Case::HardLink:
        fixture.secondName = fixture.folder + QStringLiteral("/second name.txt");
        QVERIFY(FaultFiles::makeHardLink(fixture.file, fixture.secondName));
        names = FaultFiles::entryNames(fixture.folder);
        break;
    case Case::Symlink: {
        const QString other = tmp.filePath(QStringLiteral("other"));
        QVERIFY(QDir().mkpath(other));
        fixture.file = other + QStringLiteral("/target.txt");
        QVERIFY(put(fixture.file, Original));
        QVERIFY(QFile::remove(fixture.path));
        if (!FaultFiles::makeSymlink(fixture.file, fixture.path))
            QSKIP("the system lets this user make no symbolic link");
        QVERIFY(FaultFiles::isSymlink(fixture.path));
        break;
    }
    case Case::ReadOnly:
        QVERIFY(FaultFiles::setAttributes(fixture.file, FILE_ATTRIBUTE_READONLY));
        break;
    case Case::HeldSharingAll:
    case Case::HeldSharingNoDelete:
    case Case::HeldSharingRead: {
        const unsigned long share = kind == Case::HeldSharingAll ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
            : kind == Case::HeldSharingNoDelete                  ? FILE_SHARE_READ | FILE_SHARE_WRITE
                                                                 : FILE_SHARE_READ;
        fixture.held = std::make_unique<FaultFiles::HeldOpen>(fixture.file, share);
        QVERIFY(fixture.held->ok());
        break;
    }
    case Case::Plain:
    case Case::WideName:
    case Case::LongPath:
        break;
    }
    Identity before;
    QVERIFY(FaultFiles::identityOf(fixture.file, before));

    CTextFile textFile;
    textFile.setPath(fixture.path);
    QString text;
    QVERIFY(textFile.ReadText(text));
    // An unchanged save first: byte for byte the file it was.
    const CTextFile::WriteStatus unchanged = textFile.write(text, textFile.format());
    // Which file the name leads to just before the second save (a file removed earlier may
    // leave its index to a new one).
    Identity beforeChange;
    QVERIFY(FaultFiles::identityOf(fixture.file, beforeChange));
    const CTextFile::WriteStatus changed = textFile.write(QStringLiteral("new ") + text, textFile.format());
    QCOMPARE(textFile.lastWriteError(), error);
    fixture.held.reset();

    const QByteArray expected = error == WriteError::None ? QByteArray("new ") + Original : Original;
    QCOMPARE(unchanged, error == WriteError::None ? CTextFile::WriteStatus::Written : CTextFile::WriteStatus::Failed);
    QCOMPARE(changed, unchanged);
    QCOMPARE(FaultFiles::contentOf(fixture.file), expected);
    QCOMPARE(sorted(FaultFiles::entryNames(fixture.folder)), sorted(names)); // nothing left beside it

    Identity after;
    QVERIFY(FaultFiles::identityOf(fixture.file, after));
    QCOMPARE(after.index == beforeChange.index, sameFile);
    QCOMPARE(after.links, before.links);
    constexpr quint32 kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    QCOMPARE(after.attributes & kept, before.attributes & kept);
    if (kind == Case::HardLink)
        QCOMPARE(FaultFiles::contentOf(fixture.secondName), expected);
    if (kind == Case::Symlink)
        QVERIFY(FaultFiles::isSymlink(fixture.path));
    FaultFiles::setAttributes(fixture.file, FILE_ATTRIBUTE_NORMAL);
    QVERIFY(FaultFiles::removeTree(tmp.path()));
}

QTEST_GUILESS_MAIN(tst_faults_identity)
#include "tst_faults_identity_win.moc"
