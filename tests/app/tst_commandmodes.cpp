#include "FormParent.h"
#include "ModuleMain.h"

#include "ClassKTR.h"
#include "FormMain.h"
#include "KeywordMode.h"
#include "Messages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

Q_DECLARE_METATYPE(KeywordMode)

// The fourth argument of a group: t or b, optionally followed by w (whole word) or r (regular
// expression), in any letter case; every other value leaves the window's defaults.
class TestCommandModes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void fourthArgument_data();
    void fourthArgument();
    void quickSearchUsesTheMode_data();
    void quickSearchUsesTheMode();

private:
    QString root() const { return QDir::toNativeSeparators(m_dir.path()); }

    QTemporaryDir m_dir;
    QStringList m_messages;
    FormParent *m_bar = nullptr;
};

void TestCommandModes::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile file(m_dir.filePath(QStringLiteral("f.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write("a.c abc\r\nabcd xabc\r\nABC\r\n") > 0);
    file.close();
    Messages::setAnswerer([this](Messages::Kind, const QString &text, const QString &) {
        m_messages.append(text);
        return Messages::Answer::Ok;
    });
}

void TestCommandModes::cleanup()
{
    delete m_bar;
    m_bar = nullptr;
    m_messages.clear();
}

void TestCommandModes::fourthArgument_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("textCompare");
    QTest::addColumn<KeywordMode>("mode");

    QTest::newRow("t") << "t" << true << KeywordMode::Plain;
    QTest::newRow("b") << "b" << false << KeywordMode::Plain;
    QTest::newRow("tw") << "tw" << true << KeywordMode::WholeWord;
    QTest::newRow("bw") << "bw" << false << KeywordMode::WholeWord;
    QTest::newRow("tr") << "tr" << true << KeywordMode::RegularExpression;
    QTest::newRow("br") << "br" << false << KeywordMode::RegularExpression;
    QTest::newRow("TR") << "TR" << true << KeywordMode::RegularExpression;
    QTest::newRow("bW") << "bW" << false << KeywordMode::WholeWord;
    QTest::newRow("Br") << "Br" << false << KeywordMode::RegularExpression;
    // Ignored: the defaults stay (letter case does not count, plain text). A value that
    // starts with b shows a wrongly taken letter case.
    QTest::newRow("x") << "x" << true << KeywordMode::Plain;
    QTest::newRow("empty") << "" << true << KeywordMode::Plain;
    QTest::newRow("tx") << "tx" << true << KeywordMode::Plain;
    QTest::newRow("bx") << "bx" << true << KeywordMode::Plain;
    QTest::newRow("trw") << "trw" << true << KeywordMode::Plain;
    QTest::newRow("brw") << "brw" << true << KeywordMode::Plain;
    QTest::newRow("bww") << "bww" << true << KeywordMode::Plain;
    QTest::newRow("bb") << "bb" << true << KeywordMode::Plain;
    QTest::newRow("w alone") << "w" << true << KeywordMode::Plain;
    QTest::newRow("r alone") << "r" << true << KeywordMode::Plain;
    QTest::newRow("rb: letters reversed") << "rb" << true << KeywordMode::Plain;
    QTest::newRow("b then space") << "b " << true << KeywordMode::Plain;
    QTest::newRow("text") << "text" << true << KeywordMode::Plain;
}

void TestCommandModes::fourthArgument()
{
    QFETCH(QString, argument);
    QFETCH(bool, textCompare);
    QFETCH(KeywordMode, mode);

    // Two groups: the second window shows that the first group took exactly four arguments.
    m_bar = ModuleMain::Main({root(), "*.txt", "a.c", argument, root(), "*.c", "main"});
    const QList<FormMain *> windows = m_bar->findChildren<FormMain *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(windows.size(), 2);
    QCOMPARE(windows.at(0)->KeyWord(), QStringLiteral("a.c"));
    QCOMPARE(windows.at(0)->TextCompare(), textCompare);
    QCOMPARE(windows.at(0)->keywordMode(), mode);
    QCOMPARE(windows.at(1)->Path(), root());
    QCOMPARE(windows.at(1)->KeyWord(), QStringLiteral("main"));
    QVERIFY(windows.at(1)->TextCompare());
    QCOMPARE(windows.at(1)->keywordMode(), KeywordMode::Plain);
    QVERIFY(m_messages.isEmpty());
}

void TestCommandModes::quickSearchUsesTheMode_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("messages");

    // f.txt: "a.c abc", "abcd xabc", "ABC".
    QTest::newRow("plain") << "a.c" << "t" << 1 << QStringList();
    QTest::newRow("regular expression") << "a.c" << "tr" << 5 << QStringList();
    QTest::newRow("regular expression, case counts") << "a.c" << "BR" << 4 << QStringList();
    QTest::newRow("whole word") << "abc" << "tw" << 2 << QStringList();
    QTest::newRow("whole word, case counts") << "abc" << "bw" << 1 << QStringList();
    QTest::newRow("invalid expression: refused, no search")
        << "ab(c" << "tr" << 0
        << QStringList{"The regular expression is not valid at character 5: missing closing parenthesis"};
}

void TestCommandModes::quickSearchUsesTheMode()
{
    QFETCH(QString, keyWord);
    QFETCH(QString, argument);
    QFETCH(int, rows);
    QFETCH(QStringList, messages);

    m_bar = ModuleMain::Main({"/q", root(), "*.txt", keyWord, argument});
    const QList<FormMain *> windows = m_bar->findChildren<FormMain *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(windows.size(), 1);
    QCOMPARE(windows.at(0)->ListMainCount(), rows);
    QCOMPARE(m_messages, messages);
}

QTEST_MAIN(TestCommandModes)
#include "tst_commandmodes.moc"
