/*
 * Runs the viewer's save against real files: a test writes known bytes, loads them into a
 * FormFileView, edits by selecting a range and replacing it, then calls mnuSave_Click and compares
 * the bytes on disk and the messages shown with what it expects. ScriptedMessages plays the user,
 * so the answers have to be queued before the save that asks for them. The tests share one
 * temporary folder, and a data row starts by writing its file again. Changes to permissions, flags
 * or mounts are held by Undo objects, whose destructors put things back even when a check returns
 * early.
 */
#include "ViewerTestSupport.h"

#include "CTextFile.h"
#include "FileTextEdit.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStringConverter>
#include <QTemporaryDir>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <qt_windows.h>
#endif

namespace {

// Without a BOM by default, so that the result can be looked for inside a file's bytes: "word" in
// UTF-16 LE is 77 00 6F 00 72 00 64 00. With a BOM in front the pattern would match only at the
// start of a file.
QByteArray encoded(QStringConverter::Encoding encoding, const QString &text, bool bom = false)
{
    auto encode = QStringEncoder(encoding, bom ? QStringEncoder::Flag::WriteBom
                                                : QStringEncoder::Flag::Default);
    return encode(text);
}

// Which file a name leads to: its inode, or on Windows its file index.
quint64 inodeOf(const QString &path)
{
#ifdef Q_OS_UNIX
    // 0 stands for a name that cannot be looked up, on both platforms.
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
#else
    // Access 0 asks for the file's metadata only, and the three share flags let the open succeed
    // beside handles that read, write or delete the file.
    const HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    // The high half is widened before the shift, because a 32-bit value cannot be shifted by 32.
    // High 1 and low 2 give 0x100000002.
    return known ? (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow : 0;
#endif
}

#ifdef Q_OS_UNIX
// Turns the immutable flag of a file or folder on or off. False means that the open or one of the
// two ioctl calls failed, for example for want of privilege or on a file system without such
// flags; the callers skip the test then.
bool setImmutable(const QString &path, bool on)
{
    // Opened for reading because that works for a folder as well, and for a file that is already
    // immutable, which refuses to be opened for writing. Clearing the flag depends on this.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        // The flags are read first and one bit is changed, since FS_IOC_SETFLAGS sets the whole
        // word and would otherwise drop the others.
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}
#endif

// Something the test does to the file system, undone when the test ends.
class Undo
{
public:
    // An empty Undo does nothing. It lets a test declare the object early and assign the action
    // once the change has succeeded.
    Undo() = default;
    explicit Undo(std::function<void()> undo) : m_undo(std::move(undo)) {}
    ~Undo()
    {
        if (m_undo)
            m_undo();
    }
    // The source is emptied explicitly, because a moved-from std::function may still hold its
    // target and the action would then run twice.
    Undo(Undo &&other) noexcept : m_undo(std::exchange(other.m_undo, {})) {}
    Undo &operator=(Undo &&other) noexcept
    {
        // The previous action goes to the other object and runs when that one is destroyed. In
        // "restore = Undo(...)" the temporary receives the empty action, so nothing is undone at
        // that point.
        std::swap(m_undo, other.m_undo);
        return *this;
    }

private:
    std::function<void()> m_undo;
};

#ifdef Q_OS_UNIX
// Tries it out instead of reading permission bits, which say nothing about the immutable flag or
// about root. The probe is removed again, so that a later listing of the folder does not find it.
bool canCreateFileIn(const QString &folder)
{
    QFile probe(folder + u"/probe"_qs);
    const bool created = probe.open(QIODevice::WriteOnly);
    if (created)
        probe.remove();
    return created;
}

bool canWrite(const QString &path)
{
    // Append keeps the content: WriteOnly alone would truncate the file that is being examined.
    // The temporary QFile closes it again at the end of the statement.
    return QFile(path).open(QIODevice::WriteOnly | QIODevice::Append);
}
#endif

} // namespace

class TestViewerSave : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row, so a missing temporary folder is reported
    // before any file is written.
    void init() { QVERIFY(m_dir.isValid()); }

    void roundTrip_data();
    void roundTrip();
    void answeringNoWritesNothing();
    void fileChangedOnDiskAsksFirst_data();
    void fileChangedOnDiskAsksFirst();
    void failureLeavesTheOriginal_data();
    void failureLeavesTheOriginal();
    void unencodableTextAsksForUtf8_data();
    void unencodableTextAsksForUtf8();

private:
    // Lives as long as the test object, so what one row leaves in the folder is still there for
    // the next.
    QTemporaryDir m_dir;
};

void TestViewerSave::roundTrip_data()
{
    // The word and its replacement are given as bytes in the encoding of the file, so that the
    // expected result can be made by replacing bytes, without the code under test.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("wordBytes");
    QTest::addColumn<QByteArray>("newWordBytes");

    using E = QStringConverter::Encoding;
    QTest::newRow("UTF-8, LF") << QByteArray("first word\nsecond line\n") << QByteArray("word")
                               << QByteArray("WORT");
    // The literal is split after \xbf because a hex escape takes in all hex digits that follow,
    // and the f of "first" is one.
    QTest::newRow("UTF-8 with BOM, CR LF")
        << QByteArray("\xef\xbb\xbf" "first word\r\nzweite Zeile \xc3\xa4\xc3\xb6\r\n")
        << QByteArray("word") << QByteArray("WORT");
    // The emoji takes two UTF-16 units, which puts the word at position 3, not 2. The no-break
    // space has to come back as C2 A0 and not as an ordinary space.
    QTest::newRow("UTF-8, CR LF, no line end at the end")
        << u"😀 word\r\n\t\u00a0x"_qs.toUtf8() << QByteArray("word") << QByteArray("WORT");
    QTest::newRow("UTF-16 LE with BOM, CR LF")
        << encoded(E::Utf16LE, u"first word\r\n日本語\r\n"_qs, true) << encoded(E::Utf16LE, u"word"_qs)
        << encoded(E::Utf16LE, u"WORT"_qs);
    QTest::newRow("UTF-16 BE with BOM, LF")
        << encoded(E::Utf16BE, u"first word\n😀\n"_qs, true) << encoded(E::Utf16BE, u"word"_qs)
        << encoded(E::Utf16BE, u"WORT"_qs);
    QTest::newRow("Shift_JIS, CR LF")
        << QByteArray::fromHex("93fa967b8cea82cc8365834c8358836782c582b781420d0a82b182ea82cd20776f"
                               "72642082f08adc82de8d7382c582b781420d0a8dc58ce382cc8d7381418abf8e9a"
                               "82c6834a835e834a836981420d0a")
        << QByteArray("word") << QByteArray("WORT");
    // The tail after the d is three line ends: LF, CR, CR LF. One line end remembered for the
    // whole file could not reproduce this row.
    QTest::newRow("mixed line ends") << QByteArray("a word\r\nb\nc\rd\n\r\r\n") << QByteArray("word")
                                     << QByteArray("WORT");
    QTest::newRow("CR only") << QByteArray("x\ry word\r") << QByteArray("word") << QByteArray("WORT");
    // E9 followed by a space is not valid UTF-8. It has to come back as that one byte, not as the
    // three bytes EF BF BD of a replacement character.
    QTest::newRow("a byte that is no UTF-8") << QByteArray("caf\xe9 word\n") << QByteArray("word")
                                             << QByteArray("WORT");
    // Both characters count as separators in Unicode and in Qt's text classes, but here they
    // belong to the line and have to keep their own bytes, apart from the CR LF that ends it.
    QTest::newRow("paragraph and line separators in a line")
        << u"p\u2029q word\u2028r\r\n"_qs.toUtf8() << QByteArray("word") << QByteArray("WORT");
    // Characters with a second byte form (≒ 纊 Ⅰ as NEC and IBM codes, whose usual codes
    // are 81E0, FA5C, 8754) between two edits, which keep them as they are.
    QTest::newRow("Shift_JIS, NEC and IBM rows between two edits")
        << QByteArray::fromHex("8ce1947982cd944c82c582a082e9814296bc914f82cd82dc82be96b382a28142"
                               "20776f72640d0a82c782b182c590b682ea82bd82a982c682f182c68ca99396"
                               "82aa82c282a982ca8142208790ed40fa4a0d0a8ce1947982cd944c82c582a0"
                               "82e9814296bc914f82cd82dc82be96b382a2814220776f72640d0a")
        << QByteArray("word") << QByteArray("WORT");
    // JIS X 0212's tilde, whose usual code is A1C1.
    QTest::newRow("EUC-JP, JIS X 0212 tilde")
        << QByteArray::fromHex("b8e3c7daa4cfc7ada4c7a4a2a4eba1a3ccbec1b0a4cfa4dea4c0ccb5a4a4a1a30a"
                               "8fa2b720776f72640aa4c9a4b3a4c7c0b8a4eca4bfa4aba4c8a4f3a4c8b8abc5f6"
                               "a4aca4c4a4aba4cca1a30a")
        << QByteArray("word") << QByteArray("WORT");
    QTest::newRow("GBK, euro sign")
        << QByteArray::fromHex("d6d0bbaac8cbc3f1b9b2bacdb9fab5c4cad7b6bccac7b1b1bea9a1a30d0abcdbb8f1"
                               "cac7d2bbb0d98020776f72640d0aced2c3c7b6bccfb2bbb6d1a7cfb0d6d0cec4a1a30d0a")
        << QByteArray("word") << QByteArray("WORT");
    // FF occurs nowhere in UTF-8, and E3 81 is the start of a three-byte character that the end of
    // the file cuts off. Valid characters around them show that the damage stays local.
    QTest::newRow("UTF-8, a stray byte and a cut character")
        << QByteArray("Cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e, na\xc3\xafve caf\xc3\xa9 word\n\xff stray\nend \xe3\x81")
        << QByteArray("word") << QByteArray("WORT");
    // With a needless shift to JIS-Roman in its first line, which the save keeps.
    QTest::newRow("ISO-2022-JP")
        << QByteArray::fromHex("1b284a706c61696e1b28420a"
                               "1b24423863475a244f472d24472422246b21231b28420a74686520776f7264206c"
                               "696e650a1b24424c3e4130244f245e24404c35242421231b28420a")
        << QByteArray("word") << QByteArray("WORT");
}

void TestViewerSave::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, wordBytes);
    QFETCH(QByteArray, newWordBytes);
    const QString path = m_dir.filePath(QStringLiteral("round.txt"));
    QVERIFY(putFile(path, bytes));
    // One answer for each of the two saves: the question comes even when nothing was edited.
    ScriptedMessages messages({Messages::Answer::Yes, Messages::Answer::Yes});
    FormFileView view;
    // The viewer is a local variable, so deleting itself on close would destroy it a second time
    // when the scope ends.
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.setPath(path);
    QVERIFY(!view.Error());

    // Unchanged: the file is written anew (a new inode), byte for byte the same.
    const quint64 before = inodeOf(path);
    view.mnuSave_Click();
    QCOMPARE(contentOf(path), bytes);
    // The same number would mean that the old file had been written over in place.
    QVERIFY(inodeOf(path) != before);

    // The word changed wherever it is: only its bytes change.
    QVERIFY(view.TextMain()->fileText().contains(u"word"_qs));
    // Searches from the start again after each replacement, since the text has changed. It ends
    // because the search is case-sensitive and WORT does not contain "word"; the check above makes
    // sure that at least one edit takes place.
    for (int at; (at = int(view.TextMain()->fileText().indexOf(u"word"_qs))) >= 0;) {
        // Positions count UTF-16 units of fileText(), not bytes, so the same numbers serve for any
        // encoding of the file.
        view.selectFileRange(at, 4);
        view.ReplaceSelText(u"WORT"_qs);
    }
    view.mnuSave_Click();
    // The expectation comes from the original bytes, so a line end, BOM or odd byte that changed
    // anywhere else in the file shows up too.
    QCOMPARE(contentOf(path), QByteArray(bytes).replace(wordBytes, newWordBytes));
    QCOMPARE(messages.texts, (QStringList{u"May I save this Text?"_qs, u"May I save this Text?"_qs}));
}

void TestViewerSave::answeringNoWritesNothing()
{
    const QString path = m_dir.filePath(QStringLiteral("no.txt"));
    QVERIFY(putFile(path, "keep me\n"));
    ScriptedMessages messages({Messages::Answer::No});
    FormFileView view;
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.setPath(path);
    // Nothing is selected after loading, so this inserts. The edit makes a write visible: without
    // it, a save in spite of No could leave the same bytes.
    view.ReplaceSelText(u"changed "_qs);

    view.mnuSave_Click();

    QCOMPARE(contentOf(path), QByteArray("keep me\n"));
    QCOMPARE(messages.texts, QStringList{u"May I save this Text?"_qs});
    QCOMPARE(messages.kinds, QList<Messages::Kind>{Messages::Kind::Question});
}

void TestViewerSave::fileChangedOnDiskAsksFirst_data()
{
    // A row names what happens to the file after loading, the answer to the overwrite question,
    // whether that question is expected, and the bytes left at the end.
    QTest::addColumn<QString>("change");
    QTest::addColumn<Messages::Answer>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QByteArray>("content");

    const QByteArray ours("ours: text\n");
    const QByteArray theirs("theirs\n");
    // No is queued though no question is expected: if one came up all the same, nothing would be
    // written and the content would differ too.
    QTest::newRow("unchanged: no question") << u"none"_qs << Messages::Answer::No << false << ours;
    QTest::newRow("rewritten, Yes overwrites") << u"rewritten"_qs << Messages::Answer::Yes << true << ours;
    QTest::newRow("rewritten, No writes nothing") << u"rewritten"_qs << Messages::Answer::No << true << theirs;
    // Same bytes and time, another file under the name.
    QTest::newRow("replaced by rename") << u"replaced"_qs << Messages::Answer::No << true
                                        << QByteArray("text\n");
    QTest::newRow("another viewer of the file saved")
        << u"other viewer"_qs << Messages::Answer::No << true << QByteArray("other: text\n");
    QTest::newRow("our own save before: no question") << u"own save"_qs << Messages::Answer::No
                                                      << false << ours;
}

void TestViewerSave::fileChangedOnDiskAsksFirst()
{
    QFETCH(QString, change);
    QFETCH(Messages::Answer, answer);
    QFETCH(bool, asked);
    QFETCH(QByteArray, content);
    const QString path = m_dir.filePath(QStringLiteral("changed.txt"));
    QVERIFY(putFile(path, "text\n"));
    // Starts without answers, because some cases save once beforehand and need their own answer
    // first.
    ScriptedMessages messages;
    FormFileView view;
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.setPath(path);
    // Both viewers load the file before anything changes it, so a save by one leaves the other
    // with an outdated state.
    FormFileView other;
    other.setAttribute(Qt::WA_DeleteOnClose, false);
    other.setPath(path);

    if (change == u"rewritten") {
        QVERIFY(putFile(path, "theirs\n"));
    } else if (change == u"replaced") {
#ifdef Q_OS_WIN
        // Another program's save by rename: the same size and time, another file.
        const QDateTime modified = QFileInfo(path).lastModified();
        const QString copy = path + u".new"_qs;
        QVERIFY(putFile(copy, "text\n"));
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // The time is set after the content, as writing would renew it, and the enclosing
            // block closes the file before the move.
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QVERIFY(MoveFileExW(QDir::toNativeSeparators(copy).toStdWString().c_str(),
                            QDir::toNativeSeparators(path).toStdWString().c_str(), MOVEFILE_REPLACE_EXISTING));
        QCOMPARE(QFileInfo(path).lastModified(), modified);
#else
        // Taken before the copy is made, so that the copy can be given the same times down to the
        // nanosecond. Size and modification time then match, and a check of those two alone would
        // miss the replacement.
        struct stat before {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &before) == 0);
        const QString copy = path + u".new"_qs;
        QVERIFY(putFile(copy, "text\n"));
        const timespec times[2] = {before.st_atim, before.st_mtim};
        QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(copy).constData(), times, 0) == 0);
        // rename puts the copy in place of the existing file, so the name now leads to another
        // inode.
        QVERIFY(::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0);
#endif
    } else if (change == u"other viewer") {
        other.ReplaceSelText(u"other: "_qs);
        messages.answer(Messages::Answer::Yes);
        other.mnuSave_Click();
        // Drops the question of this earlier save, so that the comparison below sees the texts of
        // the tested save only.
        messages.texts.clear();
    } else if (change == u"own save") {
        view.ReplaceSelText(u"ours: "_qs);
        messages.answer(Messages::Answer::Yes);
        view.mnuSave_Click();
        // Selects the six characters of "ours: ", so that the edit below replaces them with
        // themselves. Inserted again they would give "ours: ours: text".
        view.selectFileRange(0, 6);
        messages.texts.clear();
    }
    view.ReplaceSelText(u"ours: "_qs);
    messages.answer(Messages::Answer::Yes);
    // For the overwrite question, which comes second. Where none is expected this answer is left
    // over.
    messages.answer(answer);

    view.mnuSave_Click();

    QStringList expected{u"May I save this Text?"_qs};
    if (asked)
        expected << u"The file was changed on disk after it was read.\r\n"
                    u"Does this Text overwrite those changes?"_qs;
    QCOMPARE(messages.texts, expected);
    QCOMPARE(contentOf(path), content);
    // Written or not, the edits are still the viewer's, unsaved only when nothing was written.
    QCOMPARE(view.isWindowModified(), content != QByteArray("ours: text\n"));
}

void TestViewerSave::failureLeavesTheOriginal_data()
{
    QTest::addColumn<QString>("how");
    // True where the save has to succeed in spite of the obstacle, false where it has to report a
    // failure and leave things as they were.
    QTest::addColumn<bool>("saved");
    // As root the kernel ignores permission bits, but the component honours them: a file
    // without write bits is read-only to everybody. The immutable flag (chattr +i) and a full
    // file system are refused by the kernel itself, for root too. A writable file in a folder
    // that takes no new file (no write bits, immutable) is saved in place.
    // On Windows the file's read-only attribute (Qt's permissions without write); the folder's
    // attribute, the immutable flag and a small tmpfs have no Windows form.
    QTest::newRow("file without write bits") << u"file mode"_qs << false;
#ifdef Q_OS_UNIX
    QTest::newRow("folder without write bits: saved in place") << u"folder mode"_qs << true;
    QTest::newRow("immutable file") << u"file immutable"_qs << false;
    QTest::newRow("immutable folder: saved in place") << u"folder immutable"_qs << true;
#endif
    QTest::newRow("folder removed after loading") << u"vanished"_qs << false;
#ifdef Q_OS_UNIX
    QTest::newRow("file system full") << u"full"_qs << false;
#endif
}

void TestViewerSave::failureLeavesTheOriginal()
{
    QFETCH(QString, how);
    QFETCH(bool, saved);
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    // Needed in each row: the case that removes the folder leaves none for the next one.
    QVERIFY(QDir().mkpath(folder));
    // Declared before the viewer, so destroyed after it: the file system is unmounted once the
    // viewer is gone.
    Undo mounted;
#ifdef Q_OS_UNIX
    if (how == u"full") {
        // The mount is tried only as root, and a mount that fails skips the row as well. On
        // skipping, the Undo is still empty and unmounts nothing.
        if (::geteuid() != 0
            || ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP("mounting a small tmpfs needs root");
        mounted = Undo([folder] { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); });
    }
#endif
    const QString path = folder + u"/saved.txt"_qs;
    const QByteArray original("original text\n");
    QVERIFY(putFile(path, original));

    ScriptedMessages messages({Messages::Answer::Yes});
    FormFileView view;
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.setPath(path);
    // Larger than the small file system, in the other cases just an edit.
    view.ReplaceSelText(QString(200 * 1024, u'x'));

    // The obstacles below come after loading, so that only the save meets them. They have to be
    // undone even after a failed check, or the next row could not write its file and the temporary
    // folder could not be removed.
    Undo restore;
    if (how == u"file mode") {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        restore = Undo([path] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });
    } else if (how == u"folder mode") {
        // Read and execute let the owner list and enter the folder, while creating or renaming an
        // entry in it needs the missing write bit.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        restore = Undo([folder] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
#ifdef Q_OS_UNIX
    } else if (how.endsWith(u"immutable")) {
        // The row's name picks the target: "file immutable" gives the file, "folder immutable" the
        // folder.
        const QString target = how.startsWith(u"file") ? path : folder;
        if (!setImmutable(target, true))
            QSKIP("the immutable flag needs CAP_LINUX_IMMUTABLE and a file system that has it");
        restore = Undo([target] { setImmutable(target, false); });
        // The kernel itself refuses, whatever the user.
        QVERIFY(how.startsWith(u"file") ? !canWrite(path) : !canCreateFileIn(folder));
#endif
    } else if (how == u"vanished") {
        QVERIFY(QDir(folder).removeRecursively());
    }

    view.mnuSave_Click();

    if (saved) {
        QCOMPARE(messages.texts, QStringList{u"May I save this Text?"_qs});
        // The edit went in at the start, so the original text follows the 204800 letters. A write
        // in place that stopped halfway would show here.
        QCOMPARE(contentOf(path), QByteArray(200 * 1024, 'x') + original);
        // Hidden files are listed too, as a temporary file may have a name that starts with a dot.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"saved.txt"_qs});
        return;
    }
    // The message may give the reason on a second line.
    QCOMPARE(messages.texts.size(), 2);
    QCOMPARE(messages.texts.first(), u"May I save this Text?"_qs);
    // Takes the part before the first CR LF, so a reason given by the system, which varies with
    // platform and language, does not matter.
    QCOMPARE(messages.texts.last().section(u"\r\n"_qs, 0, 0), u"A file cannot be saved."_qs);
    QCOMPARE(messages.kinds.last(), Messages::Kind::Information);
    if (how == u"vanished") {
        // The save must not create the folder again.
        QVERIFY(!QFileInfo::exists(folder));
    } else {
        QCOMPARE(contentOf(path), original);
        // No temporary file is left behind.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"saved.txt"_qs});
    }
}

// A text the file's encoding cannot hold is saved as UTF-8 only on Yes to a question that
// names the encoding; when that encoding was only a guess, only on Yes to a second one too.
void TestViewerSave::unencodableTextAsksForUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("typed");
    // Whether CTextFile::decode is expected to mark the encoding as a guess, which decides between
    // one question and two.
    QTest::addColumn<bool>("guessed");
    QTest::addColumn<QList<Messages::Answer>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("written");

    using A = Messages::Answer;
    const QByteArray sjis = QByteArray::fromHex("93fa967b8cea82cc8365834c8358836782c582b781420d0a"
                                                "82b182ea82cd20776f72642082f08adc82de8d7382c582b7"
                                                "81420d0a");
    const QString sjisQuestion =
        u"The text has characters that Shift_JIS cannot hold. Is it saved as UTF-8?"_qs;
    QTest::newRow("Shift_JIS, No") << sjis << u"😀"_qs << false << QList<A>{A::No}
                                   << QStringList{sjisQuestion} << false;
    QTest::newRow("Shift_JIS, Yes") << sjis << u"😀"_qs << false << QList<A>{A::Yes}
                                    << QStringList{sjisQuestion} << true;

    // Too little text to tell the code page: the one it is read in is a guess.
    const QByteArray latin("caf\xe9 cr\xe8me br\xfbl\xe9" "e\r\n");
    // The name of the guessed encoding is asked of the decoder, so the expected questions follow
    // its choice and no code page is fixed here.
    TextFormat format;
    CTextFile::decode(latin, &format);
    const QString guess = QString::fromLatin1(format.encoding);
    // arg() fills in both places marked %1 in the first question.
    const QStringList guessQuestions{
        u"The text has characters that %1 cannot hold. Is it saved as UTF-8?\r\n"
        "The file's encoding %1 was only a guess. If it is wrong, saving as UTF-8 "
        "turns every misread character into a wrong one for good."_qs.arg(guess),
        u"Characters misread as %1 cannot be restored once the file is UTF-8. "
        "Is it really saved as UTF-8?"_qs.arg(guess)};
    // After No the second question is not reached, so only the first of the two is expected.
    QTest::newRow("guessed, No") << latin << u"日"_qs << true << QList<A>{A::No}
                                 << guessQuestions.mid(0, 1) << false;
    QTest::newRow("guessed, Yes, then No") << latin << u"日"_qs << true << QList<A>{A::Yes, A::No}
                                           << guessQuestions << false;
    QTest::newRow("guessed, Yes twice") << latin << u"日"_qs << true << QList<A>{A::Yes, A::Yes}
                                        << guessQuestions << true;
}

void TestViewerSave::unencodableTextAsksForUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, typed);
    QFETCH(bool, guessed);
    QFETCH(QList<Messages::Answer>, answers);
    QFETCH(QStringList, questions);
    QFETCH(bool, written);
    TextFormat format;
    CTextFile::decode(bytes, &format);
    // Checks the row itself first: if the decoder judged these bytes differently, the questions
    // below would not fit.
    QCOMPARE(format.guessed, guessed);
    const QString path = m_dir.filePath(QStringLiteral("legacy.txt"));
    QVERIFY(putFile(path, bytes));
    // The leading Yes answers the ordinary save question, and the row's answers follow. "Guessed,
    // Yes twice" therefore queues three.
    ScriptedMessages messages(QList<Messages::Answer>{Messages::Answer::Yes} + answers);
    FormFileView view;
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.setPath(path);
    view.ReplaceSelText(typed);
    // Read after typing and before saving. It serves as the expected content, so the line ends
    // have to survive the change of encoding, and no BOM may be added.
    const QString text = view.TextMain()->fileText();

    view.mnuSave_Click();

    QCOMPARE(messages.texts, QStringList{u"May I save this Text?"_qs} + questions);
    QVERIFY(std::all_of(messages.kinds.cbegin(), messages.kinds.cend(),
                        [](Messages::Kind k) { return k == Messages::Kind::Question; }));
    if (!written) {
        QCOMPARE(contentOf(path), bytes);
        return;
    }
    QCOMPARE(contentOf(path), text.toUtf8());

    // From then on the file is UTF-8: the next save asks nothing more.
    messages.texts.clear();
    // One answer is enough for the second save. The text still holds the character the old
    // encoding lacks, so a viewer that went back to that encoding would ask again.
    messages.answer(Messages::Answer::Yes);
    // An empty selection at the start makes the next call insert there, ahead of the whole text.
    view.selectFileRange(0, 0);
    view.ReplaceSelText(u"ü"_qs);
    view.mnuSave_Click();
    QCOMPARE(messages.texts, QStringList{u"May I save this Text?"_qs});
    QCOMPARE(contentOf(path), (u"ü"_qs + text).toUtf8());
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included below
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestViewerSave)
#include "tst_viewer_save.moc"
