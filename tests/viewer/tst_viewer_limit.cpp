/*
 * Checks what the viewer does around its size limit: which files it shows or refuses, what it
 * offers on refusal, and whether large files read, edit and save exactly. Environment variables
 * set by ScopedVariable steer the limit and the external editor, so a test has to set them before
 * it opens a file. Large texts pack several lines into one document block, and PackedAndPlain
 * compares such an editor with one that has a block per line. The program is also its own external
 * editor: main() first looks whether it was started as the probe, and runs the tests otherwise.
 */
#include "ViewerTestSupport.h"

#include "ArgumentsProbe.h"

#include "CTextFile.h"
#include "EditorCommand.h"
#include "FileTextDocument.h"
#include "FileTextEdit.h"
#include "LargeFileOffer.h"
#include "SelStatusLine.h"
#include "ViewerLimit.h"

#include <QApplication>
#include <QStringConverter>
#include <QTextCursor>

namespace {

// Sets an environment variable for the life of the object; a null value unsets it.
class ScopedVariable
{
public:
    // Changes the environment of the whole process, which programs started from it inherit. Two
    // objects for one name must not be nested: the end of the inner one unsets the variable for
    // the outer one too.
    ScopedVariable(const char *name, const QString &value)
        : m_name(name)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }
    ~ScopedVariable() { qunsetenv(m_name); }
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    // Kept as a pointer, not copied, so the name has to outlive the object; the tests pass
    // constants.
    const char *m_name;
};

// Four bytes for a character and four for the byte order mark, so the size in bytes is far above
// the number of characters the limit counts.
QByteArray utf32(const QString &text)
{
    auto encode = QStringEncoder(QStringConverter::Utf32LE, QStringEncoder::Flag::WriteBom);
    return encode(text);
}

// Asked first when an editor is set; after a No the viewer goes on to TooLargeQuestion.
const QString EditorQuestion = u"A file is too large.\r\nDoes it open in your editor (KTR_EDITOR)?"_qs;

} // namespace

class TestViewerLimit : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each data row, which is skipped when the folder could not be made.
    void init() { QVERIFY(m_dir.isValid()); }
    void limitFromTheEnvironment_data();
    void limitFromTheEnvironment();
    void raisedLimitSelectsTheHit();
    void hitStaysInViewWhenResized_data();
    void hitStaysInViewWhenResized();
    void longSelectionStatusLine_data();
    void longSelectionStatusLine();
    void refusalOffersTheEditor_data();
    void refusalOffersTheEditor();
    void editorThatCannotStartIsReported();
    void hitLineAndColumn_data();
    void hitLineAndColumn();
    void largeFileSavesByteForByte_data();
    void largeFileSavesByteForByte();
    void packedLinesReadAsUnpacked_data();
    void packedLinesReadAsUnpacked();
    void packedLinesEditAsUnpacked_data();
    void packedLinesEditAsUnpacked();

private:
    // A later call with the same name overwrites the earlier file, so the rows of one test can
    // share a name.
    QString file(const QString &name, const QByteArray &bytes) { return writtenFile(m_dir, name, bytes); }

    QTemporaryDir m_dir;
};

void TestViewerLimit::limitFromTheEnvironment_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("shown");

    // One character above the default limit of 16000: a row that shows it proves a raised limit, a
    // row that refuses it the default.
    const QByteArray above = QByteArray(16001, 'a');
    QTest::newRow("unset keeps 16000") << QString() << above << false;
    QTest::newRow("empty is ignored") << u""_qs << above << false;
    QTest::newRow("letters are ignored") << u"lots"_qs << above << false;
    // The whole value is ignored, not just the sign. Read as 20000 it would let the 16001
    // characters through, so the refusal tells the two apart; the unit and fraction rows work the
    // same way.
    QTest::newRow("a sign is ignored") << u"-20000"_qs << above << false;
    QTest::newRow("a unit is ignored") << u"20000k"_qs << above << false;
    QTest::newRow("a fraction is ignored") << u"20000.5"_qs << above << false;
    QTest::newRow("20000 shows 20000") << u"20000"_qs << QByteArray(20000, 'a') << true;
    QTest::newRow("20000 refuses 20001") << u"20000"_qs << QByteArray(20001, 'a') << false;
    QTest::newRow("spaces around the number") << u" 20000 "_qs << QByteArray(20000, 'a') << true;
    QTest::newRow("leading zeros") << u"00020000"_qs << QByteArray(20000, 'a') << true;
    // 40000 lines of 80 bytes make 3.2 million characters, far above the default.
    QTest::newRow("0 is no limit") << u"0"_qs << QByteArray(79, 'a').append('\n').repeated(40'000) << true;
    QTest::newRow("0: a line of 3 million characters without a break")
        << u"0"_qs << QByteArray(3'000'000, 'a') << true;
    // A value too large to hold counts as a very high limit and not as an unusable one, which
    // would bring back 16000 and refuse these 100000 characters.
    QTest::newRow("more digits than a number holds") << u"99999999999999999999999"_qs
                                                     << QByteArray(100'000, 'a') << true;
    // The size check before reading follows the limit: 40000 characters of UTF-32 take
    // 160004 bytes, beyond the bound of the default limit.
    QTest::newRow("40000 UTF-32 characters read under 40000")
        << u"40000"_qs << utf32(QString(40000, QChar(0x65e5))) << true;
    // One character more than the row above, so the limit is shown to count characters, not bytes.
    QTest::newRow("40001 UTF-32 characters refused under 40000")
        << u"40000"_qs << utf32(QString(40001, QChar(0x65e5))) << false;
}

void TestViewerLimit::limitFromTheEnvironment()
{
    QFETCH(QString, limit);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, shown);
    const ScopedVariable variable(ViewerLimit::VariableName, limit);
    const QString path = file(u"limit.txt"_qs, bytes);
    // Without a script a question is answered No, so a refused file leads to one question and
    // nothing is started.
    ScriptedMessages messages;
    RecordedShell shell;
    ViewerOwner owner;

    FormFileView *view = owner.open(path, 1, 1);

    QCOMPARE(view != nullptr, shown);
    if (shown) {
        QCOMPARE(view->TextMain()->fileText(), CTextFile::decode(bytes));
        QCOMPARE(messages.texts, QStringList());
        // Drawn, as it is shown, in reasonable time (word wrapping a line without a break took
        // a minute).
        QVERIFY(QTest::qWaitForWindowExposed(view));
        // Paints at once instead of queueing an update, so the time for drawing falls into this
        // test.
        view->TextMain()->viewport()->repaint();
        view->close();
    } else {
        QCOMPARE(messages.texts, QStringList{TooLargeQuestion});
    }
}

// A large file under a raised limit: the hit late in it is selected, its line and column
// are those of the file, and the text saves back byte for byte.
void TestViewerLimit::raisedLimitSelectsTheHit()
{
    const ScopedVariable variable(ViewerLimit::VariableName, u"0"_qs);
    QByteArray bytes;
    // Every third line ends in LF and the others in CR LF, so a save that wrote one kind of end
    // throughout would change the bytes.
    for (int i = 0; i < 100'000; ++i)
        bytes += "line " + QByteArray::number(i) + (i % 3 ? "\r\n" : "\n");
    // The text is plain ASCII, so this byte count is also the number of characters before the last
    // full line.
    const qsizetype at = bytes.size();
    bytes += "  the KEYWORD here\r\nlast";
    const QString path = file(u"large.txt"_qs, bytes);
    ScriptedMessages messages({Messages::Answer::Yes});
    ViewerOwner owner;

    FormFileView *view = owner.open(path, int(at) + 7, 7);

    QVERIFY(view);
    QCOMPARE(view->TextMain()->selectedFileText(), u"KEYWORD"_qs);
    QCOMPARE(view->StatusLine(), SelStatusLine::format(100'001, 7, u"KEYWORD"));
    view->mnuSave_Click();
    QCOMPARE(contentOf(path), bytes);
    view->close();
}

void TestViewerLimit::hitStaysInViewWhenResized_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("wider") << QSize(900, 600);
    QTest::newRow("narrower") << QSize(200, 300);
}

// Lines long enough to wrap in a new viewer; the hit late in the file stays on the screen
// when the window is resized (the lines laid out above it must not push the view away).
void TestViewerLimit::hitStaysInViewWhenResized()
{
    QFETCH(QSize, size);
    const ScopedVariable variable(ViewerLimit::VariableName, u"0"_qs);
    QByteArray bytes;
    for (int i = 0; i < 30'000; ++i)
        bytes += QByteArray::number(i) + " The quick brown fox jumps over the lazy dog; a line of a large file.\n";
    const qsizetype at = bytes.size();
    // The right side is built before the append, so the hit ends up between two copies of the
    // 30000 lines, with text to scroll on both sides.
    bytes += "here is the KEYWORD\n" + bytes;
    const QString path = file(u"wrapped.txt"_qs, bytes);
    ViewerOwner owner;
    // "here is the " has 12 characters, so the K is the 13th of its line.
    FormFileView *view = owner.open(path, int(at) + 13, 7);
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    FileTextEdit *edit = view->TextMain();
    // The file has 60001 lines; fewer than 30000 blocks show that they were packed, which is the
    // case this test is about.
    QVERIFY(edit->document()->blockCount() < 30'000);
    QVERIFY(edit->viewport()->rect().contains(edit->cursorRect()));

    view->resize(size);
    // Gives the event loop time for the resize and the new layout before the caret is looked at.
    QTest::qWait(50);
    QCOMPARE(edit->selectedFileText(), u"KEYWORD"_qs);
    // Weaker than the check before the resize: part of the caret in view is enough.
    QVERIFY2(edit->viewport()->rect().intersects(edit->cursorRect()),
             qPrintable(u"caret at %1, view %2 high"_qs.arg(edit->cursorRect().top()).arg(edit->viewport()->height())));
    view->close();
}

void TestViewerLimit::longSelectionStatusLine_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    // Lengths just below, at and just above 16384, and one far beyond it.
    for (const int length : {16383, 16384, 16385, 60000})
        QTest::addRow("%d characters", length) << 7 << length;
    // The first row is "row 0\r\n": offset 5 is the CR, 6 the LF and 7 the next line, where the
    // other rows begin.
    QTest::newRow("from the middle of a CR LF on") << 6 << 30000;
}

// The status line tells the whole selection however long it is, and a change at its far end
// (beyond what the strip draws) shows.
void TestViewerLimit::longSelectionStatusLine()
{
    QFETCH(int, start);
    QFETCH(int, length);
    const ScopedVariable variable(ViewerLimit::VariableName, u"0"_qs);
    QByteArray bytes;
    for (int i = 0; i < 20'000; ++i)
        bytes += "row " + QByteArray::number(i) + "\r\n";
    const QString path = file(u"select.txt"_qs, bytes);
    ViewerOwner owner;
    FormFileView *view = owner.open(path, start + 1, length);
    QVERIFY(view);
    FileTextEdit *edit = view->TextMain();
    // Worked out anew from the editor's present selection at each call, so it follows the keys
    // sent in between.
    auto expected = [&] {
        const auto at = edit->lines().lineColumn(edit->textCursor().selectionStart());
        return SelStatusLine::format(at.line, at.column, edit->selectedFileText());
    };
    // A CR LF is one position in the document, so a range that begins or ends inside one can come
    // out longer than asked for.
    QVERIFY(edit->selectedFileText().size() >= length);
    QCOMPARE(view->StatusLine(), expected());
    QTest::keyClick(edit, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(view->StatusLine(), expected());
    // After the step to the right, two steps to the left bring the far end one short of where it
    // was opened, so growing and shrinking are both covered.
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(view->StatusLine(), expected());
    view->close();
}

void TestViewerLimit::refusalOffersTheEditor_data()
{
    QTest::addColumn<QList<Messages::Answer>>("answers");
    QTest::addColumn<QStringList>("questions");
    QTest::addColumn<bool>("editorStarts");
    QTest::addColumn<bool>("otherProgram"); // the file goes to the program used without an editor

    QTest::newRow("Yes: the editor")
        << QList<Messages::Answer>{Messages::Answer::Yes} << QStringList{EditorQuestion} << true << false;
    QTest::newRow("No, then Yes: the other program as without an editor")
        << QList<Messages::Answer>{Messages::Answer::No, Messages::Answer::Yes}
        << QStringList{EditorQuestion, TooLargeQuestion} << false << true;
    QTest::newRow("No twice: nothing")
        << QList<Messages::Answer>{Messages::Answer::No, Messages::Answer::No}
        << QStringList{EditorQuestion, TooLargeQuestion} << false << false;
}

// The editor is this test program, which writes down its arguments; it gets the hit's line
// and column, found in the file's text though the viewer refused it.
void TestViewerLimit::refusalOffersTheEditor()
{
    QFETCH(QList<Messages::Answer>, answers);
    QFETCH(QStringList, questions);
    QFETCH(bool, editorStarts);
    QFETCH(bool, otherProgram);
    // The name holds spaces, a semicolon and shell characters and has to arrive as one unchanged
    // argument. The 20000 x's put the file above the default limit.
    const QString path = file(u"a large file; $(x).txt"_qs,
                              "first\r\nsecond\nthird " + QByteArray(20000, 'x') + " KEY");
    const QString out = m_dir.filePath(u"editor-arguments"_qs);
    // A file left by an earlier row would end the wait for the editor at once, or look like an
    // editor started after a No.
    QFile::remove(out);
    // The quotes keep a program path with spaces together; the words in braces are filled in from
    // the hit.
    const ScopedVariable editor(EditorCommand::VariableName,
                                u"'"_qs + QCoreApplication::applicationFilePath()
                                    + u"' --goto {line}:{column} {file}"_qs);
    // Inherited by the started program, and this is what makes it act as the probe instead of
    // running the tests again.
    const ScopedVariable output(ArgumentsProbe::Variable, out);
    ScriptedMessages messages(answers);
    RecordedShell shell;
    ViewerOwner owner;

    QVERIFY(!owner.open(path, 17, 5));

    QCOMPARE(messages.texts, questions);
    QCOMPARE(shell.calls, otherProgram ? QList<QStringList>{otherProgramCall(path)} : QList<QStringList>{});
    if (!editorStarts) {
        // An editor started against the answer gets time to write its file; without the wait the
        // check could pass too early.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(out));
        return;
    }
    // The probe renames its file into place when it is complete, so as soon as it exists it can be
    // read.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
    QCOMPARE(ArgumentsProbe::received(out), (QList<QByteArray>{"--goto", "3:3", QDir::toNativeSeparators(path).toUtf8()}));
}

void TestViewerLimit::editorThatCannotStartIsReported()
{
    const QString path = file(u"large.txt"_qs, QByteArray(20000, 'x'));
    // A program name that is not expected to exist, so the start itself fails.
    const ScopedVariable editor(EditorCommand::VariableName, u"ktr-no-such-editor-4711 {file}"_qs);
    ScriptedMessages messages({Messages::Answer::Yes});
    RecordedShell shell;
    ViewerOwner owner;

    QVERIFY(!owner.open(path, 1, 1));

    QCOMPARE(messages.texts.size(), 2);
    QCOMPARE(messages.kinds.at(1), Messages::Kind::Information);
    QVERIFY2(messages.texts.at(1).startsWith(u"The editor cannot be started.\r\n"_qs), qPrintable(messages.texts.at(1)));
    QVERIFY(messages.texts.at(1).contains(u"ktr-no-such-editor-4711"_qs));
    // A failed start ends with the report; the file is not passed on to the other program.
    QCOMPARE(shell.calls, QList<QStringList>());
}

// Positions, lines and columns count from 1, and columns count UTF-16 units.
void TestViewerLimit::hitLineAndColumn_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::newRow("first character") << u"abc"_qs << 1 << 1 << 1;
    QTest::newRow("in the first line") << u"abc"_qs << 3 << 1 << 3;
    QTest::newRow("after LF") << u"ab\ncd"_qs << 5 << 2 << 2;
    QTest::newRow("CR LF is one line end") << u"ab\r\ncd"_qs << 5 << 2 << 1;
    QTest::newRow("lone CR ends a line") << u"ab\rcd\ref"_qs << 8 << 3 << 2;
    QTest::newRow("empty lines") << u"\n\n\r\n\rx"_qs << 6 << 5 << 1;
    QTest::newRow("at the end of a line") << u"ab\ncd"_qs << 3 << 1 << 3;
    QTest::newRow("between CR and LF") << u"ab\r\ncd"_qs << 4 << 1 << 4;
    // A position beyond the text counts as its end, just after the d in column 3.
    QTest::newRow("past the end") << u"ab\ncd"_qs << 99 << 2 << 3;
    QTest::newRow("surrogate pairs count two") << u"😀x\n😀y"_qs << 7 << 2 << 3;
}

void TestViewerLimit::hitLineAndColumn()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(int, line);
    QFETCH(int, column);
    const LargeFileOffer::LineColumn at = LargeFileOffer::lineColumnAt(text, position);
    QCOMPARE(at.line, line);
    QCOMPARE(at.column, column);
}

namespace {

// Two editors of one text, the first with its lines packed into blocks, the second with a
// block for every line: the packed one must read and edit exactly as the other.
struct PackedAndPlain
{
    // The packing threshold is shared by all documents and read while a text is set, so it is
    // switched around the two setFileText calls and then put back. 0 packs even a short text, 2^40
    // is beyond the texts used here.
    explicit PackedAndPlain(const QString &text)
    {
        const qsizetype threshold = FileTextDocument::packedAbove();
        const QString lineEnd = CTextFile::decode(text.toUtf8()).isEmpty() ? u"\n"_qs : dominantEnd(text);
        FileTextDocument::setPackedAbove(0);
        packed.setFileText(text, lineEnd);
        FileTextDocument::setPackedAbove(qsizetype(1) << 40);
        plain.setFileText(text, lineEnd);
        FileTextDocument::setPackedAbove(threshold);
        for (FileTextEdit *edit : {&packed, &plain}) {
            // The same size for both, so keys that depend on the layout meet the same wrapping.
            edit->resize(300, 200);
            edit->show();
        }
    }
    static QString dominantEnd(const QString &text)
    {
        const qsizetype crlf = text.count(u"\r\n"_qs);
        // Both counts include the halves of the CR LF pairs, which are taken off: "a\r\nb\n" has
        // two LF characters but one lone LF.
        const qsizetype lf = text.count(u'\n') - crlf, cr = text.count(u'\r') - crlf;
        // CR LF wins a tie if there is one at all, CR has to outnumber LF, and LF is left for the
        // rest, a text without line ends included.
        return crlf >= lf && crlf >= cr && crlf > 0 ? u"\r\n"_qs : cr > lf ? u"\r"_qs : u"\n"_qs;
    }
    FileTextEdit packed;
    FileTextEdit plain;
};

// Numbers are padded with x, so 7 becomes "xx7". At width 3, up to 1000 lines, a line takes 5
// characters with CR LF and 4 with LF; the positions in the tables below rest on that.
QString lines(int count, const QString &lineEnd, int width = 3)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QString::number(i).rightJustified(width, u'x') + lineEnd;
    return text;
}

} // namespace

// Each piece holds "word", which the test looks for and replaces after the first save.
void TestViewerLimit::largeFileSavesByteForByte_data()
{
    QTest::addColumn<QByteArray>("piece");
    auto utf16 = [](const QString &text) {
        auto encode = QStringEncoder(QStringConverter::Utf16LE, QStringEncoder::Flag::WriteBom);
        return QByteArray(encode(text));
    };
    QTest::newRow("UTF-8 with BOM, CR LF")
        << QByteArray("\xef\xbb\xbf" "first word\r\nzweite Zeile \xc3\xa4\xc3\xb6\r\n");
    QTest::newRow("UTF-8, stray bytes, an overlong form, a surrogate's bytes")
        << QByteArray("Cr\xc3\xa8me word\n\xff stray\r\n\xc0\x80 \xed\xa0\x80 \xe3\x81\n");
    QTest::newRow("mixed line ends") << QByteArray("a word\r\nb\nc\rd\n\r\r\n\r\n\r\n");
    QTest::newRow("CR only") << QByteArray("x\ry word\r");
    QTest::newRow("UTF-16 LE") << utf16(u"first word\r\n日本語\r\n"_qs);
    // Characters with a second byte form (NEC and IBM codes of ≒ 纊 Ⅰ), kept as they are.
    QTest::newRow("Shift_JIS, NEC and IBM rows")
        << QByteArray::fromHex("8ce1947982cd944c82c582a082e9814296bc914f82cd82dc82be96b382a28142"
                               "20776f72640d0a82c782b182c590b682ea82bd82a982c682f182c68ca99396"
                               "82aa82c282a982ca8142208790ed40fa4a0d0a");
    QTest::newRow("ISO-2022-JP, a needless shift")
        << QByteArray::fromHex("1b284a706c61696e1b28420a"
                               "1b24423863475a244f472d24472422246b21231b28420a74686520776f7264206c"
                               "696e650a");
    QTest::newRow("line separators of its own") << u"p\u2029q word\u2028r\r\n"_qs.toUtf8();
}

// A file above the packing size under a raised limit: saved unchanged it is the same bytes,
// and an edit changes only its own.
void TestViewerLimit::largeFileSavesByteForByte()
{
    QFETCH(QByteArray, piece);
    const ScopedVariable variable(ViewerLimit::VariableName, u"0"_qs);
    const qsizetype threshold = FileTextDocument::packedAbove();
    FileTextDocument::setPackedAbove(4000);
    // Gives more than 12000 bytes whatever the piece's length. A byte order mark at the start of a
    // piece therefore also recurs inside the file and has to survive there.
    const QByteArray bytes = piece.repeated(int(12000 / piece.size()) + 1);
    const QString path = file(u"large-save.txt"_qs, bytes);
    // One Yes for the unchanged save and one for the save after the edit.
    ScriptedMessages messages({Messages::Answer::Yes, Messages::Answer::Yes});
    FormFileView view;
    // The viewer lives on the stack here, so closing must not delete it.
    view.setAttribute(Qt::WA_DeleteOnClose, false);
    view.setPath(path);
    // Put back before the first check, since a failing check leaves the function and would hand
    // the low threshold on to the tests after it.
    FileTextDocument::setPackedAbove(threshold);
    QVERIFY(!view.Error());
    view.mnuSave_Click();
    QCOMPARE(contentOf(path), bytes);

    const QString text = view.TextMain()->fileText();
    // The last match, so nearly the whole file stands before the edit and has to come back
    // unchanged.
    const int at = int(text.lastIndexOf(u"word"_qs));
    QVERIFY(at > 0);
    view.selectFileRange(at, 4);
    view.ReplaceSelText(u"WORT"_qs);
    view.mnuSave_Click();
    const QString saved = CTextFile::decode(contentOf(path));
    QCOMPARE(saved, QString(text).replace(at, 4, u"WORT"_qs));
    // Only the word's bytes changed: what stands before and after it is as it was.
    const QByteArray after = contentOf(path);
    // "WORT" takes as many bytes as "word" in these encodings. Equal sizes also let the loops
    // below compare the same index from both ends.
    QCOMPARE(after.size(), bytes.size());
    qsizetype first = 0;
    while (first < after.size() && after[first] == bytes[first])
        ++first;
    qsizetype last = after.size() - 1;
    while (last > first && after[last] == bytes[last])
        --last;
    // Four characters of UTF-16 cover 8 bytes, the widest case, so first and last difference are
    // less than 8 apart; in a one-byte encoding they are 3 apart.
    QVERIFY2(last - first < 8, qPrintable(u"%1 bytes differ"_qs.arg(last - first + 1)));
}

void TestViewerLimit::packedLinesReadAsUnpacked_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("LF") << lines(200, u"\n"_qs) + u"end"_qs;
    QTest::newRow("CR LF") << lines(200, u"\r\n"_qs);
    QTest::newRow("CR") << lines(150, u"\r"_qs) + u"tail"_qs;
    QTest::newRow("mixed, CR LF dominant")
        << lines(70, u"\r\n"_qs) + lines(3, u"\n"_qs) + u"a\rb\r\n\r\n\n"_qs + lines(80, u"\r\n"_qs);
    QTest::newRow("empty lines") << u"\r\n\r\n\r\nx\r\n\r\n"_qs.repeated(40);
    // At 902 characters a line, a block reaches its end after fewer lines than in the rows with
    // short ones.
    QTest::newRow("long lines end blocks early") << lines(100, u"\r\n"_qs, 900);
    QTest::newRow("a U+2028 of its own: not packed") << lines(100, u"\n"_qs) + u"a\u2028b"_qs;
    QTest::newRow("paragraph separators") << lines(100, u"\n"_qs) + u"a\u2029b\nc"_qs;
}

void TestViewerLimit::packedLinesReadAsUnpacked()
{
    QFETCH(QString, text);
    PackedAndPlain both(text);
    QCOMPARE(both.packed.fileText(), text);
    // Shows that packing took place, without which the comparison would prove nothing. A text with
    // its own U+2028 is exempt because it is not packed.
    QVERIFY(both.packed.document()->blockCount() < both.plain.document()->blockCount()
            || text.contains(QChar(0x2028)));
    // Every file position, each way into the document and back, its line and column, and the
    // text of every range from it to a few positions on.
    for (int p = 0; p <= int(text.size()); ++p) {
        for (const bool after : {false, true}) {
            const int inPacked = both.packed.lines().toDocumentPosition(p, after);
            const int inPlain = both.plain.lines().toDocumentPosition(p, after);
            // Document positions are not compared with each other; each editor's is turned back
            // into a file position first.
            QCOMPARE(both.packed.lines().toFilePosition(inPacked), both.plain.lines().toFilePosition(inPlain));
            const auto a = both.packed.lines().lineColumn(inPacked);
            const auto b = both.plain.lines().lineColumn(inPlain);
            QCOMPARE(a.line, b.line);
            QCOMPARE(a.column, b.column);
        }
        // Near the end of the text 200 reaches past it, and both editors have to cut the range off
        // alike.
        for (const int length : {0, 1, 3, 200}) {
            both.packed.selectFileRange(p, length);
            both.plain.selectFileRange(p, length);
            QCOMPARE(both.packed.selectedFileText(), both.plain.selectedFileText());
        }
    }
}

void TestViewerLimit::packedLinesEditAsUnpacked_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<QList<int>>("keys");
    const QList<int> enter{Qt::Key_Return};
    // 33 is 6 * 5 + 3, the end of the seventh line, "xx6", just before its CR LF.
    QTest::newRow("Enter inside a packed block, CR LF") << lines(100, u"\r\n"_qs) << 33 << enter;
    QTest::newRow("Enter, LF") << lines(100, u"\n"_qs) << 41 << enter;
    // 35 is the start of "xx7": the first Backspace takes the whole CR LF before it, the second
    // the 6 of "xx6".
    QTest::newRow("Backspace joins inner lines, CR LF") << lines(100, u"\r\n"_qs) << 35
                                                        << QList<int>{Qt::Key_Backspace, Qt::Key_Backspace};
    QTest::newRow("Delete joins inner lines") << lines(100, u"\r\n"_qs) << 3
                                              << QList<int>{Qt::Key_Delete, Qt::Key_Delete};
    // 320 is the start of the 65th line.
    QTest::newRow("Backspace across a block's end") << lines(100, u"\r\n"_qs) << 64 * 5
                                                    << QList<int>{Qt::Key_Backspace, Qt::Key_Backspace};
    // 20 LF lines take 80 characters, so 150 is the start of the 15th CR LF line. The three
    // Backspaces take back B, the break and A, and the two Returns then add two empty lines.
    QTest::newRow("typing, Enter and Backspace mixed")
        << lines(20, u"\n"_qs) + lines(100, u"\r\n"_qs) << 150
        << QList<int>{Qt::Key_A, Qt::Key_Return, Qt::Key_B, Qt::Key_Backspace, Qt::Key_Backspace,
                      Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Return};
}

// The same keys in both editors give the same text, caret, line and column, and undo takes
// the packed one back to the very text read.
void TestViewerLimit::packedLinesEditAsUnpacked()
{
    QFETCH(QString, text);
    QFETCH(int, position);
    QFETCH(QList<int>, keys);
    PackedAndPlain both(text);
    for (FileTextEdit *edit : {&both.packed, &both.plain}) {
        edit->selectFileRange(position, 0);
        for (const int key : keys)
            QTest::keyClick(edit, Qt::Key(key));
    }
    QCOMPARE(both.packed.fileText(), both.plain.fileText());
    const int packedAt = both.packed.textCursor().position();
    const int plainAt = both.plain.textCursor().position();
    // Compared as file positions, since the editors build their documents differently.
    QCOMPARE(both.packed.lines().toFilePosition(packedAt), both.plain.lines().toFilePosition(plainAt));
    QCOMPARE(both.packed.lines().lineColumn(packedAt).line, both.plain.lines().lineColumn(plainAt).line);
    QCOMPARE(both.packed.lines().lineColumn(packedAt).column, both.plain.lines().lineColumn(plainAt).column);
    // Undoes until nothing is left, as the number of undo steps the keys make is not fixed here.
    while (both.packed.document()->isUndoAvailable())
        both.packed.undo();
    QCOMPARE(both.packed.fileText(), text);
}

int main(int argc, char **argv)
{
    // Has to come before the QApplication: the probe creates an application object of its own, and
    // a process may hold one at a time. Without this check the started editor would run the whole
    // test again.
    if (int status = 0; ArgumentsProbe::runAsProbe(argc, argv, status))
        return status;
    QApplication app(argc, argv);
    TestViewerLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_viewer_limit.moc"
