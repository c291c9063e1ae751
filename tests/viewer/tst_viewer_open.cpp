/*
 * Opens files in viewers through an owner window and checks what the user then sees: the selected
 * hit, the status line, the scroll position, the messages and the window layout. Most tests write
 * a file into one shared temporary folder, compute a 1-based position with hitPosition, pass it
 * with a length to the owner's open, and compare the viewer's state with expected values.
 * Positions and lengths count UTF-16 code units of the file's text, where CR LF is two, while the
 * viewer's own document counts a line end as one. Files far too large are opened under a memory
 * bound set by inLimitedChild, which hands its outcome back as a string. After every test row no
 * viewer may be left, shown or hidden, because the registry checks expect earlier viewers to be
 * gone.
 */
#include "ViewerTestSupport.h"

#include "CTextFile.h"
#include "ClassKTR.h"
#include "FileTextEdit.h"
#include "FileViewRegistry.h"
#include "Twips.h"

#include <QApplication>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QStringConverter>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QWindow>

#include <cerrno>
#include <cstdio>
#include <functional>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <qt_windows.h>
#include <psapi.h>
#include <winioctl.h>
#endif

namespace {

// The byte order mark in front lets a reader tell the encoding from the bytes alone. The encoder's
// result is a proxy that refers to the encoder, so it must become a QByteArray in the return
// statement, while the local encoder still lives.
QByteArray withBom(QStringConverter::Encoding encoding, const QString &text)
{
    auto encode = QStringEncoder(encoding, QStringEncoder::Flag::WriteBom);
    return encode(text);
}

QByteArray utf16le(const QString &text)
{
    return withBom(QStringConverter::Utf16LE, text);
}

#ifdef Q_OS_WIN
// Gives the process's committed memory in bytes, at present or at its highest so far. The peak is
// needed because memory that was taken and given back during a call no longer shows in the present
// value.
qint64 committed(bool peak)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return qint64(peak ? counters.PeakPagefileUsage : counters.PagefileUsage);
}

// Runs work and gives what it returned, or "<grew>" when the process's committed memory rose
// by more than 256 MiB meanwhile. Windows keeps no peak that can be reset, so the bound holds
// only while the earlier peak lies below it ("<no bound>" otherwise); then any rise above it
// shows as a new peak.
QString inLimitedChild(const std::function<QString()> &work)
{
    // Example: with 100 MiB committed now, the bound is 356 MiB. An earlier peak of 400 MiB would
    // hide a rise to 380 MiB, so the work is not run at all in that case.
    const qint64 bound = committed(false) + (qint64(256) << 20);
    if (committed(true) >= bound)
        return u"<no bound>"_qs;
    // The work runs in this same process and is not stopped at the bound; a rise is noticed only
    // after it has returned, and then replaces its result.
    const QString result = work();
    return committed(true) > bound ? u"<grew>"_qs : result;
}

// A file of the given size that takes no space (NTFS allocates a grown file unless it is sparse).
bool makeSparse(const QString &path, qint64 size)
{
    const HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // DeviceIoControl needs somewhere to put the byte count when it is called without an
    // OVERLAPPED structure, even though the count is not used.
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = size;
    // SetEndOfFile cuts or extends the file at the current pointer, so the pointer has to move
    // first. No data is written in between.
    const bool sized = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    // CloseHandle stands first in the condition so that the handle is closed even when setting the
    // size failed.
    return CloseHandle(file) && sized;
}
#else
// Runs work in a child process whose address space may grow by 256 MiB at most, and gives
// what it returned ("<died>" when the child did not end normally).
QString inLimitedChild(const std::function<QString()> &work)
{
    // The result string travels through this pipe, since after the fork the child changes only its
    // own copy of memory. For the same reason a check that fails inside work would not reach the
    // parent's test; work has to put what it saw into its return value.
    int channel[2];
    if (::pipe(channel) != 0)
        return u"<no pipe>"_qs;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        // The first number in statm is the total size of the address space in pages. Zero stands
        // for unknown, and then the child answers "<no limit>" instead of running the work
        // unbounded.
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // The limit counts everything already mapped, so the present size is added to the
        // allowance. With 50000 pages of 4096 bytes, 204800000 bytes are mapped and the limit is
        // 204800000 + 268435456 = 473235456. Without the first part a large process could be over
        // the limit before the work begins.
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(256) << 20);
        const rlimit address{limit, limit};
        const QByteArray result = pages > 0 && ::setrlimit(RLIMIT_AS, &address) == 0
            ? work().toUtf8()
            : QByteArray("<no limit>");
        // A short or failed write becomes exit status 1, which the parent reports as "<died>"
        // rather than passing on a truncated result. _exit leaves without running the exit
        // handlers and static destructors that the child inherited from the test program.
        const bool sent = ::write(channel[1], result.constData(), size_t(result.size())) == result.size();
        ::_exit(sent ? 0 : 1);
    }
    ::close(channel[1]);
    // The parent has to close its own write end before this loop, or read would never see the end
    // of the data. Reading comes before waitpid because a child whose result overfills the pipe
    // blocks until someone reads, and waiting first would then hang both.
    QByteArray received;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        // A signal may interrupt read without any data being lost, so that case is tried again;
        // other errors end the loop and leave the verdict to the child's exit status.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        received.append(buffer, n);
    }
    ::close(channel[0]);
    int status = 0;
    // A failed fork also ends up here: pid is negative, the loop above met the end of the pipe at
    // once, and waitpid is not called.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return u"<died>"_qs;
    return QString::fromUtf8(received);
}

bool makeSparse(const QString &path, qint64 size)
{
    // Growing an empty file by resize writes no data, so on a file system that supports holes even
    // 64 GiB take almost no space. The destructor closes the file.
    QFile sparse(path);
    return sparse.open(QIODevice::WriteOnly) && sparse.resize(size);
}
#endif

QString expectedStatus(int y, int x, const QString &selected)
{
    return QString::asprintf("Sel XY - [Y%05d/X%05d] | Sel Text - [", y, x) + selected + u']';
}

// The 1-based position of the n-th occurrence of key in the file as the search reads it.
int hitPosition(const QString &path, const QString &key, int occurrence = 0)
{
    CTextFile file;
    file.setPath(path);
    QString text;
    file.ReadText(text);
    // Starting at -1 makes the first search begin at index 0, and each later one begins one past
    // the previous hit. In "KEY\r\nxx KEY" the hits are at indexes 0 and 8, so occurrence 1 gives
    // position 9. A key that is absent gives 0; asking for more occurrences than exist can wrap
    // round to the start, as -1 + 1 is 0 again.
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = text.indexOf(key, at + 1);
    return int(at) + 1;
}

// The selected text as the status line draws it: each line end as one arrow.
QString shownOnOneLine(QString text)
{
    return text.replace(u"\r\n"_qs, u"\u21b5"_qs);
}

// Tells whether something is on screen; a viewer that exists but is hidden is left out, which is
// why allViewers is needed as well.
QList<FormFileView *> visibleViewers()
{
    QList<FormFileView *> views;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *view = qobject_cast<FormFileView *>(w); view && view->isVisible())
            views << view;
    return views;
}

// Counts hidden viewers too, so it finds a viewer that was refused but never deleted.
QList<FormFileView *> allViewers()
{
    QList<FormFileView *> views;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *view = qobject_cast<FormFileView *>(w))
            views << view;
    return views;
}

} // namespace

// One folder serves all tests and their data rows, so a file written under the same name belongs
// to whichever row runs at the time.
class TestViewerOpen : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    // Runs after each data row, when the row's local ViewerOwner has already been destroyed. A
    // viewer found here has outlived its owner.
    void cleanup() { QCOMPARE(allViewers().size(), 0); }

    void hitIsSelected_data();
    void hitIsSelected();
    void hitStandsInTheMiddle_data();
    void hitStandsInTheMiddle();
    void engineRowsAgreeWithViewer();
    void keyWordLengthIsTakenAtOpening_data();
    void keyWordLengthIsTakenAtOpening();
    void sizeLimit_data();
    void sizeLimit();
    void tooLargeFileAnswers_data();
    void tooLargeFileAnswers();
    void hugeFileIsRefusedUnread_data();
    void hugeFileIsRefusedUnread();
    void unreadableFileOpensNoViewer_data();
    void unreadableFileOpensNoViewer();
    void emptyPathOpensNothing();
    void registryRefersToTheLastViewer();
    void windowControlsAndLayout();
    void twoViewersOfOneFileAreIndependent();
    void closingTheOwnerClosesItsViewers();

private:
    QString file(const QString &name, const QByteArray &bytes) { return writtenFile(m_dir, name, bytes); }

    QTemporaryDir m_dir;
};

void TestViewerOpen::hitIsSelected_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");

    QTest::newRow("CR LF") << QByteArray("first line\r\nsecond KEY here\r\n") << 0 << 2 << 8;
    QTest::newRow("LF") << QByteArray("first line\nsecond KEY here\n") << 0 << 2 << 8;
    QTest::newRow("CR") << QByteArray("first\rsecond\rthe KEY") << 0 << 3 << 5;
    QTest::newRow("mixed") << QByteArray("a\r\nb\nc\rd\r\n  KEY") << 0 << 5 << 3;
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rKEY") << 0 << 3 << 1;
    QTest::newRow("empty CR LF lines") << QByteArray("\r\n\r\n\r\nKEY") << 0 << 4 << 1;
    QTest::newRow("second occurrence") << QByteArray("KEY\r\nxx KEY") << 1 << 2 << 4;
    QTest::newRow("at position 1") << QByteArray("KEY rest") << 0 << 1 << 1;
    QTest::newRow("surrogate pairs before") << u"😀😀 KEY"_qs.toUtf8() << 0 << 1 << 6;
    QTest::newRow("surrogate pairs and CR LF") << u"x😀\r\n😀KEY\r\n"_qs.toUtf8() << 0 << 2 << 3;
    QTest::newRow("UTF-16 LE, CR LF") << utf16le(u"line\r\n😀\r\nab KEY"_qs) << 0 << 3 << 4;
    QTest::newRow("paragraph separator is no line end")
        << u"a\u2029b KEY"_qs.toUtf8() << 0 << 1 << 5;
    QTest::newRow("tab and no-break space") << u"\r\n\t\u00a0KEY"_qs.toUtf8() << 0 << 2 << 3;
}

void TestViewerOpen::hitIsSelected()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, occurrence);
    QFETCH(int, line);
    QFETCH(int, column);
    const QString path = file(QStringLiteral("hit.txt"), bytes);
    ScriptedMessages messages;
    ViewerOwner owner;

    FormFileView *view = owner.open(path, hitPosition(path, u"KEY"_qs, occurrence), 3);

    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->TextMain()->textCursor().selectedText(), u"KEY"_qs);
    QCOMPARE(view->StatusLine(), expectedStatus(line, column, u"KEY"_qs));
    QCOMPARE(messages.texts, QStringList());
}

void TestViewerOpen::hitStandsInTheMiddle_data()
{
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("where");
    QTest::newRow("a line deep in the file") << 150 << u"middle"_qs;
    QTest::newRow("the second line: nothing above to show") << 2 << u"top"_qs;
    QTest::newRow("the last line: nothing below to show") << 300 << u"end"_qs;
}

void TestViewerOpen::hitStandsInTheMiddle()
{
    QFETCH(int, line);
    QFETCH(QString, where);
    QByteArray bytes;
    for (int i = 1; i <= 300; ++i)
        bytes += (i == line ? QByteArray("the KEY line ") : QByteArray("line ")) + QByteArray::number(i) + "\r\n";
    const QString path = file(QStringLiteral("middle.txt"), bytes);
    ViewerOwner owner;

    FormFileView *view = owner.open(path, hitPosition(path, u"KEY"_qs), 3);

    QVERIFY(view);
    FileTextEdit *text = view->TextMain();
    // One line of tolerance is allowed because a plain text edit scrolls by whole lines and cannot
    // always put the hit exactly in the centre. Near the start or end of the file the scroll bar
    // is at its limit, so there its value is checked instead.
    const int lineHeight = text->fontMetrics().height();
    const QRect hit = text->cursorRect();
    QVERIFY2(text->viewport()->rect().contains(hit), qPrintable(QString::number(hit.top())));
    QScrollBar *bar = text->verticalScrollBar();
    if (where == u"middle")
        QVERIFY2(std::abs(hit.center().y() - text->viewport()->height() / 2) <= lineHeight,
                 qPrintable(u"%1 of %2"_qs.arg(hit.center().y()).arg(text->viewport()->height())));
    else
        QCOMPARE(bar->value(), where == u"top" ? 0 : bar->maximum());
}

void TestViewerOpen::engineRowsAgreeWithViewer()
{
    const QString root = m_dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(root + u"/sub"_qs));
    QVERIFY(putFile(root + u"/crlf.txt"_qs, "x\r\nkey\r\n  key key\r\n"));
    QVERIFY(putFile(root + u"/sub/lf.txt"_qs, "\n\nkey\n\tkey"));
    QVERIFY(putFile(root + u"/sub/mixed.txt"_qs, u"😀key\rkey\r\n\nkey"_qs.toUtf8()));
    QVERIFY(putFile(root + u"/utf16.txt"_qs, utf16le(u"é\r\nab key\r\n"_qs)));

    // Keeps what the engine reported, so that the viewers are opened only after the search has
    // finished.
    struct Row { int y, x, position, length; QString path; };
    QList<Row> rows;
    ClassKTR engine;
    connect(&engine, &ClassKTR::ListProcess, this,
            [&](int y, int x, int position, const QString &, const QString &path, bool &) {
                // Reports without a path are not hits and are left out. The length is asked of the
                // engine inside the handler because the signal does not carry it, and the next hit
                // may change it.
                if (!path.isEmpty())
                    rows << Row{y, x, position, engine.HitLength(), path};
            });
    engine.setPath(root);
    engine.setWildCard(u"*.txt"_qs);
    engine.setKeyWord(u"key"_qs);
    engine.setCompare(0);
    engine.Run();
    // Three hits in crlf.txt, two in lf.txt, three in mixed.txt and one in utf16.txt. The count is
    // checked right after Run, so Run has to deliver its signals before it returns.
    QCOMPARE(rows.size(), 9);

    ScriptedMessages messages;
    ViewerOwner owner;
    for (const Row &row : rows) {
        // Each row opens with the length the engine gave its occurrence.
        FormFileView *view = owner.open(row.path, row.position, row.length);
        QVERIFY(view);
        QCOMPARE(view->TextMain()->selectedFileText(), u"key"_qs);
        // The engine counts lines from 0 and columns from 1, while the status line counts both
        // from 1. The last key of crlf.txt comes as y 2, x 7 and is shown as Y00003/X00007.
        QCOMPARE(view->StatusLine(), expectedStatus(row.y + 1, row.x, u"key"_qs));
    }
}

void TestViewerOpen::keyWordLengthIsTakenAtOpening_data()
{
    // The length counts the file's characters from the K of KEYWORD: 7 ends after the word, 8
    // falls between CR and LF and is widened to 9, 10 reaches the n of the next line. Only 13
    // characters are left from there, so 100 is cut to the end of the text.
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("selected");

    QTest::newRow("emptied: caret at the hit") << 0 << QString();
    QTest::newRow("shorter") << 3 << u"KEY"_qs;
    QTest::newRow("as found") << 7 << u"KEYWORD"_qs;
    QTest::newRow("longer, over the CR LF") << 10 << u"KEYWORD\r\nn"_qs;
    QTest::newRow("ending between CR and LF takes the pair") << 8 << u"KEYWORD\r\n"_qs;
    QTest::newRow("past the end") << 100 << u"KEYWORD\r\nnext"_qs;
}

void TestViewerOpen::keyWordLengthIsTakenAtOpening()
{
    QFETCH(int, length);
    QFETCH(QString, selected);
    const QString path = file(QStringLiteral("key.txt"), "one\r\ntwo KEYWORD\r\nnext");
    ViewerOwner owner;

    FormFileView *view = owner.open(path, hitPosition(path, u"KEYWORD"_qs), length);

    QVERIFY(view);
    QCOMPARE(view->TextMain()->selectedFileText(), selected);
    QCOMPARE(view->StatusLine(), expectedStatus(2, 5, shownOnOneLine(selected)));
    // The hit has index 9 in the file, after "one", CR, LF and "two ", but the document holds the
    // line end as one character, which makes it 8. A viewer that used the file's index unchanged
    // would select one character too far right.
    QCOMPARE(view->TextMain()->textCursor().selectionStart(), 8);
}

void TestViewerOpen::sizeLimit_data()
{
    // The limit is 16000 UTF-16 code units of decoded text, not bytes or visible characters. 15999
    // letters and one emoji make 16001 units and are refused, whereas 16000 accented letters pass
    // although they fill 32000 bytes. The UTF-32 row needs 16000 * 4 + 4 bytes with its mark, so
    // MaxFileBytes cannot go below 64004 without refusing a text that fits.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");

    QTest::newRow("16000 characters") << QByteArray(16000, 'a') << true;
    QTest::newRow("16001 characters") << QByteArray(16001, 'a') << false;
    QTest::newRow("16000 with CR LF counted as two") << QByteArray(15998, 'a') + "\r\n" << true;
    QTest::newRow("16001 with CR LF counted as two") << QByteArray(15999, 'a') + "\r\n" << false;
    QTest::newRow("16000 characters in 32000 bytes") << QString(16000, QChar(0xe9)).toUtf8() << true;
    QTest::newRow("16001 code units with a surrogate pair")
        << QByteArray(15999, 'a') + u"😀"_qs.toUtf8() << false;
    // The size check before reading leaves room for the widest encoding.
    QTest::newRow("16000 characters in UTF-32, 64004 bytes")
        << withBom(QStringConverter::Utf32LE, QString(16000, QChar(0x65e5))) << true;
    QTest::newRow("16001 characters in UTF-32")
        << withBom(QStringConverter::Utf32LE, QString(16001, QChar(0x65e5))) << false;
    QTest::newRow("just above the size check") << QByteArray(FormFileView::MaxFileBytes + 1, 'a')
                                               << false;
}

void TestViewerOpen::sizeLimit()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    const QString path = file(QStringLiteral("size.txt"), bytes);
    ScriptedMessages messages;
    RecordedShell shell;
    ViewerOwner owner;

    FormFileView *view = owner.open(path, 1, 1);

    if (shown) {
        QVERIFY(view);
        QVERIFY(view->isVisible());
        // The viewer must give back the decoded text with its CR LF pairs intact, although its
        // document keeps line ends in another form.
        QCOMPARE(view->TextMain()->fileText(), CTextFile::decode(bytes));
        QCOMPARE(messages.texts, QStringList());
    } else {
        QVERIFY(!view);
        QCOMPARE(messages.texts,
                 QStringList{TooLargeQuestion});
        QCOMPARE(messages.kinds, QList<Messages::Kind>{Messages::Kind::Question});
        QCOMPARE(visibleViewers().size(), 0);
    }
}

void TestViewerOpen::tooLargeFileAnswers_data()
{
    QTest::addColumn<Messages::Answer>("answer");
    QTest::newRow("Yes") << Messages::Answer::Yes;
    QTest::newRow("No") << Messages::Answer::No;
}

void TestViewerOpen::tooLargeFileAnswers()
{
    QFETCH(Messages::Answer, answer);
    const QString path = file(QStringLiteral("a large file.txt"), QByteArray(20000, 'x'));
    ScriptedMessages messages({answer});
    RecordedShell shell;
    ViewerOwner owner;

    QVERIFY(!owner.open(path, 1, 1));

    // The file goes to the platform's other program.
    if (answer == Messages::Answer::Yes)
        QCOMPARE(shell.calls, QList<QStringList>{otherProgramCall(path)});
    else
        QCOMPARE(shell.calls, QList<QStringList>());
    // The refused viewer is released, not left hidden.
    QCOMPARE(allViewers().size(), 0);
    // The newest registry entry is at count - 1, with one empty entry behind it. It must read as
    // null once the refused viewer is deleted.
    QVERIFY(ModuleMain::FileViews().at(ModuleMain::FileViewCount() - 1).isNull());

    // Writing Path on a viewer of its own: caption set, text empty, Error.
    FormFileView view;
    QVERIFY(!view.Error());
    // The answer given at the start belonged to the first question; writing Path asks again and
    // needs one of its own.
    messages.answer(Messages::Answer::No);
    view.setPath(path);
    QVERIFY(view.Error());
    QCOMPARE(view.Path(), path);
    QCOMPARE(view.TextMain()->fileText(), QString());
}

// A file far beyond what a viewer shows is refused by its size, unread: in a child process
// whose address space is limited to a little above its present size, so a read of the whole
// file fails (and says "cannot be read") instead of taking the machine's memory.
void TestViewerOpen::hugeFileIsRefusedUnread_data()
{
    QTest::addColumn<QString>("path");
    // Used only when the path is empty and the test creates the file itself. The pagemap row
    // passes 0, a size that a check of the reported size alone would let through, yet the same
    // refusal is expected.
    QTest::addColumn<qint64>("sparseSize");
    QTest::newRow("sparse 4 GiB") << QString() << (qint64(4) << 30);
    QTest::newRow("sparse 64 GiB") << QString() << (qint64(64) << 30);
    // A regular file that tells the size 0 and reads without end.
    if (QFileInfo::exists(u"/proc/self/pagemap"_qs))
        QTest::newRow("/proc/self/pagemap") << u"/proc/self/pagemap"_qs << qint64(0);
}

void TestViewerOpen::hugeFileIsRefusedUnread()
{
    QFETCH(QString, path);
    QFETCH(qint64, sparseSize);
    if (path.isEmpty()) {
        path = m_dir.filePath(u"sparse.txt"_qs);
        QVERIFY(makeSparse(path, sparseSize));
    }
    // Outcome and messages are joined into one string, the only thing that comes back from a child
    // process. A viewer that opened would give "opened|", and a failed read "refused|A file cannot
    // be read.", so the comparison also tells the two kinds of refusal apart.
    const QString said = inLimitedChild([&] {
        ScriptedMessages messages;
        RecordedShell shell;
        ViewerOwner owner;
        const bool opened = owner.open(path, 1, 1) != nullptr;
        return (opened ? u"opened|"_qs : u"refused|"_qs) + messages.texts.join(u'|');
    });
    QCOMPARE(said, u"refused|"_qs + TooLargeQuestion);
}

void TestViewerOpen::unreadableFileOpensNoViewer_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("missing file") << u"missing.txt"_qs;
    QTest::newRow("a folder") << u"folder"_qs;
}

void TestViewerOpen::unreadableFileOpensNoViewer()
{
    QFETCH(QString, name);
    // The folder is made for both rows; mkpath also succeeds when it already exists from an
    // earlier one.
    QVERIFY(QDir(m_dir.path()).mkpath(u"folder"_qs));
    ScriptedMessages messages;
    ViewerOwner owner;

    QVERIFY(!owner.open(m_dir.filePath(name), 1, 1));

    QCOMPARE(messages.texts, QStringList{u"A file cannot be read."_qs});
    QCOMPARE(messages.kinds, QList<Messages::Kind>{Messages::Kind::Information});
    QCOMPARE(allViewers().size(), 0);
}

void TestViewerOpen::emptyPathOpensNothing()
{
    ScriptedMessages messages;
    ViewerOwner owner;
    // The count is compared rather than set against a fixed number, since other tests in this
    // program have already raised it. An unchanged count shows that no viewer was registered for
    // the empty path.
    const int count = ModuleMain::FileViewCount();

    QVERIFY(!owner.open(QString(), 0, 3));

    QCOMPARE(ModuleMain::FileViewCount(), count);
    QCOMPARE(messages.texts, QStringList());
}

void TestViewerOpen::registryRefersToTheLastViewer()
{
    const QString path = file(QStringLiteral("r.txt"), "text");
    ViewerOwner owner;
    const int before = ModuleMain::FileViewCount();

    QList<QPointer<FormFileView>> opened;
    for (int i = 0; i < 3; ++i)
        opened << owner.open(path, 1, 1);

    QCOMPARE(ModuleMain::FileViewCount(), before + 3);
    const QList<QPointer<FormFileView>> &views = ModuleMain::FileViews();
    QCOMPARE(views.size(), before + 4);
    // Example: if 5 viewers were counted before, the count is now 8, the list has 9 entries, and
    // only index 7 refers to a viewer. The entries of earlier tests are null too, which holds
    // because cleanup lets none of their viewers survive.
    for (int i = 0; i < views.size(); ++i)
        QCOMPARE(views.at(i).data(), i == before + 2 ? opened.last().data() : nullptr);
    // Viewers dropped from the registry live on while their windows are open.
    QVERIFY(opened.at(0) && opened.at(0)->isVisible());
    QVERIFY(opened.at(1) && opened.at(1)->isVisible());
}

void TestViewerOpen::windowControlsAndLayout()
{
    const QString path = file(QStringLiteral("layout.txt"), "some text");
    ViewerOwner owner;
    FormFileView *view = owner.open(path, 1, 4);
    QVERIFY(view);
    // The title, focus and geometry checks below need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(view));

    QCOMPARE(view->windowHandle()->title(), path);
    QCOMPARE(view->Path(), path);
    QCOMPARE(view->parentWidget(), owner.window());
    QVERIFY(view->isWindow());

    QStringList menus;
    for (QAction *entry : view->menuBar()->actions()) {
        QStringList items;
        for (QAction *item : entry->menu()->actions())
            items << (item->isSeparator() ? u"-"_qs : item->text() + u' ' + item->shortcut().toString());
        menus << entry->text() + u": "_qs + items.join(u", "_qs);
    }
    // Save has no shortcut, so its text ends in the space that joins the two. The outer
    // parentheses keep the commas inside the braces from being read as further arguments of the
    // macro.
    QCOMPARE(menus, (QStringList{u"&File: &Save "_qs,
                                 u"&Edit: &Undo Ctrl+Z, -, &Cut Ctrl+X, &Copy Ctrl+C, &Paste Ctrl+V"_qs}));

    auto *text = view->TextMain();
    QCOMPARE(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QCOMPARE(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(QApplication::focusWidget(), text);

    QWidget *client = view->centralWidget();
    // A twip is 1/1440 inch, so at 96 dots per inch the expected client area is 312 by 213 pixels.
    // The text box starts one text line below its top, which leaves a strip of that height free.
    QCOMPARE(client->size(), QSize(Twips::toPixelsX(view, 4680), Twips::toPixelsY(view, 3195)));
    const int line = view->fontMetrics().height();
    QCOMPARE(text->geometry(), QRect(0, line, client->width(), client->height() - line));

    view->resize(640, 480);
    // The new layout may arrive only with later events, so the comparison is repeated until it
    // holds. Its expected value is taken from the client area itself and would match even before
    // the resize; the width check after it proves that the window really grew.
    QTRY_COMPARE(text->geometry(), QRect(0, line, client->width(), client->height() - line));
    QVERIFY(client->width() > 600);

    // Lower than the strip: the text box gets no room, and nothing fails.
    view->resize(40, view->menuBar()->height() + 2);
    QTRY_COMPARE(text->geometry().top(), line);
    QCOMPARE(text->height(), std::max(0, client->height() - line));
}

void TestViewerOpen::twoViewersOfOneFileAreIndependent()
{
    const QString path = file(QStringLiteral("twice.txt"), "alpha KEY omega\n");
    ScriptedMessages messages({Messages::Answer::Yes});
    ViewerOwner owner;
    // KEY is at index 6, so the position is 7. Both viewers open with it selected, and that
    // selection is what ReplaceSelText replaces in the first one. The scripted Yes answers the
    // question asked on saving.
    const int hit = hitPosition(path, u"KEY"_qs);

    FormFileView *first = owner.open(path, hit, 3);
    FormFileView *second = owner.open(path, hit, 3);
    QVERIFY(first && second && first != second);

    first->ReplaceSelText(u"NEW"_qs);
    first->mnuSave_Click();

    QCOMPARE(contentOf(path), QByteArray("alpha NEW omega\n"));
    QCOMPARE(second->TextMain()->fileText(), u"alpha KEY omega\n"_qs);
}

void TestViewerOpen::closingTheOwnerClosesItsViewers()
{
    const QString path = file(QStringLiteral("owned.txt"), "text");
    // The owner stays alive until the end of the test, so the viewer has to go because the owner's
    // window was closed, not because the owner was destroyed. The check is repeated since a widget
    // deleted on close goes only when the event loop runs.
    auto owner = std::make_unique<ViewerOwner>();
    owner->window()->show();
    QPointer<FormFileView> view = owner->open(path, 1, 1);
    QVERIFY(view && view->isVisible());

    owner->window()->close();
    QTRY_VERIFY(view.isNull());
}

QTEST_MAIN(TestViewerOpen)
#include "tst_viewer_open.moc"
