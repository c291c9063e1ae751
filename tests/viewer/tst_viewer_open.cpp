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

namespace {

QByteArray utf16le(const QString &text)
{
    auto encode = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    return encode(text);
}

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
    qsizetype at = -1;
    for (int i = 0; i <= occurrence; ++i)
        at = text.indexOf(key, at + 1);
    return int(at) + 1;
}

QList<FormFileView *> visibleViewers()
{
    QList<FormFileView *> views;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *view = qobject_cast<FormFileView *>(w); view && view->isVisible())
            views << view;
    return views;
}

QList<FormFileView *> allViewers()
{
    QList<FormFileView *> views;
    for (QWidget *w : QApplication::allWidgets())
        if (auto *view = qobject_cast<FormFileView *>(w))
            views << view;
    return views;
}

} // namespace

class TestViewerOpen : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { QCOMPARE(allViewers().size(), 0); }

    void hitIsSelected_data();
    void hitIsSelected();
    void engineRowsAgreeWithViewer();
    void keyWordLengthIsTakenAtOpening_data();
    void keyWordLengthIsTakenAtOpening();
    void sizeLimit_data();
    void sizeLimit();
    void tooLargeFileAnswers_data();
    void tooLargeFileAnswers();
    void unreadableFileOpensNoViewer_data();
    void unreadableFileOpensNoViewer();
    void emptyPathOpensNothing();
    void registryRefersToTheLastViewer();
    void windowControlsAndLayout();
    void twoViewersOfOneFileAreIndependent();
    void closingTheOwnerClosesItsViewers();

private:
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        if (!putFile(path, bytes))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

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
    QTest::newRow("surrogate pairs before") << QString(u"😀😀 KEY").toUtf8() << 0 << 1 << 6;
    QTest::newRow("surrogate pairs and CR LF") << QString(u"x😀\r\n😀KEY\r\n").toUtf8() << 0 << 2 << 3;
    QTest::newRow("UTF-16 LE, CR LF") << utf16le(u"line\r\n😀\r\nab KEY"_qs) << 0 << 3 << 4;
    QTest::newRow("paragraph separator is no line end")
        << QString(u"a\u2029b KEY").toUtf8() << 0 << 1 << 5;
    QTest::newRow("tab and no-break space") << QString(u"\r\n\t\u00a0KEY").toUtf8() << 0 << 2 << 3;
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

void TestViewerOpen::engineRowsAgreeWithViewer()
{
    const QString root = m_dir.filePath(QStringLiteral("tree"));
    QVERIFY(QDir().mkpath(root + u"/sub"_qs));
    QVERIFY(putFile(root + u"/crlf.txt"_qs, "x\r\nkey\r\n  key key\r\n"));
    QVERIFY(putFile(root + u"/sub/lf.txt"_qs, "\n\nkey\n\tkey"));
    QVERIFY(putFile(root + u"/sub/mixed.txt"_qs, QString(u"😀key\rkey\r\n\nkey").toUtf8()));
    QVERIFY(putFile(root + u"/utf16.txt"_qs, utf16le(u"é\r\nab key\r\n"_qs)));

    struct Row { int y, x, position; QString path; };
    QList<Row> rows;
    ClassKTR engine;
    connect(&engine, &ClassKTR::ListProcess, this,
            [&rows](int y, int x, int position, const QString &, const QString &path, bool &) {
                if (!path.isEmpty())
                    rows << Row{y, x, position, path};
            });
    engine.setPath(root);
    engine.setWildCard(u"*.txt"_qs);
    engine.setKeyWord(u"key"_qs);
    engine.setCompare(0);
    engine.Run();
    QCOMPARE(rows.size(), 9);

    ScriptedMessages messages;
    ViewerOwner owner;
    for (const Row &row : rows) {
        FormFileView *view = owner.open(row.path, row.position, 3);
        QVERIFY(view);
        QCOMPARE(view->TextMain()->selectedFileText(), u"key"_qs);
        QCOMPARE(view->StatusLine(), expectedStatus(row.y + 1, row.x, u"key"_qs));
    }
}

void TestViewerOpen::keyWordLengthIsTakenAtOpening_data()
{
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
    QCOMPARE(view->StatusLine(), expectedStatus(2, 5, SelStatusLineShown(selected)));
    QCOMPARE(view->TextMain()->textCursor().selectionStart(), 9);
}

// The selected text as the status line draws it: each line end as one arrow.
static QString SelStatusLineShown(QString text)
{
    return text.replace(u"\r\n"_qs, u"\u21b5"_qs);
}
