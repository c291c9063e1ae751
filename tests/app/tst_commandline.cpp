#include "NativePath.h"
#include "TextDecoder.h"
#include "CommandLine.h"
#include "FormParent.h"
#include "ModuleMain.h"

#include "FormMain.h"
#include "Messages.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef _WIN32
#include <qt_windows.h>
#endif

namespace {

struct Window
{
    QString path;
    QString wildCard;
    QString keyWord;
    bool textCompare = true;
};

using Windows = QList<Window>;

// ␣ and ″ of the table below, so its texts read as in the table of cases.
QString text(const char16_t *s)
{
    return QString::fromUtf16(s).replace(u'␣', u' ').replace(u'″', u'"');
}

QStringList args(std::initializer_list<const char16_t *> list)
{
    QStringList result;
    for (const char16_t *s : list)
        result.append(text(s));
    return result;
}

} // namespace

Q_DECLARE_METATYPE(Window)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void table_data();
    void table();
    void malformedQuotings_data();
    void malformedQuotings();
    void joinGivesArgumentsBack_data();
    void joinGivesArgumentsBack();
    void argvReachesTheBoxes_data();
    void argvReachesTheBoxes();
#ifdef _WIN32
    void systemCommandLine();
#endif

private:
    // c:\ and d:\ of the table stand for two fixture folders wherever a window uses them
    // (named with the platform's separators, as a user types a root).
    QString rooted(QString s) const;

    QTemporaryDir m_dir;
    QStringList m_messages;
    QStringList m_barVisibleAtMessage;
    FormParent *m_bar = nullptr;
};

void TestCommandLine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(!m_dir.path().contains(u' ') && !m_dir.path().contains(u'"'));
    const QString c = m_dir.filePath(QStringLiteral("c"));
    QVERIFY(QDir().mkpath(c + QStringLiteral("/my docs")));
    QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("d"))));
    // One hit only when letter case does not count, and only in a .txt file.
    const auto write = [](const QString &path, const QByteArray &content) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    };
    QVERIFY(write(c + QStringLiteral("/a.txt"), "xABCx\r\nnothing\r\n"));
    QVERIFY(write(c + QStringLiteral("/b.dat"), "abc abc\r\n"));

    Messages::setAnswerer([this](Messages::Kind, const QString &message, const QString &) {
        m_messages.append(message);
        bool barShown = false;
        for (const QWidget *window : QApplication::topLevelWidgets())
            barShown = barShown || (qobject_cast<const FormParent *>(window) && window->isVisible());
        m_barVisibleAtMessage.append(barShown ? QStringLiteral("bar shown") : QStringLiteral("bar hidden"));
        return Messages::Answer::Ok;
    });
}

void TestCommandLine::cleanup()
{
    delete m_bar;
    m_bar = nullptr;
    m_messages.clear();
    m_barVisibleAtMessage.clear();
}

QString TestCommandLine::rooted(QString s) const
{
    return s.replace(QStringLiteral("c:\\"), QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("c/"))))
        .replace(QStringLiteral("d:\\"), QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("d/"))));
}

void TestCommandLine::table_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Windows>("windows");
    // Caption suffix of the first window after start-up: the row count of a search that ran.
    QTest::addColumn<QString>("progress");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("empty") << text(u"") << args({}) << Windows{} << QString() << QStringList();
    QTest::newRow("root only") << text(u"c:\\") << args({u"c:\\"}) << Windows{{"c:\\", "", ""}} << QString()
                               << QStringList();
    QTest::newRow("three") << text(u"c:\\␣*.txt␣abc") << args({u"c:\\", u"*.txt", u"abc"})
                           << Windows{{"c:\\", "*.txt", "abc", true}} << QString() << QStringList();
    QTest::newRow("four, b") << text(u"c:\\␣*.txt␣abc␣b") << args({u"c:\\", u"*.txt", u"abc", u"b"})
                             << Windows{{"c:\\", "*.txt", "abc", false}} << QString() << QStringList();
    QTest::newRow("two groups") << text(u"c:\\␣*.txt␣abc␣b␣d:\\␣*.c␣main")
                                << args({u"c:\\", u"*.txt", u"abc", u"b", u"d:\\", u"*.c", u"main"})
                                << Windows{{"c:\\", "*.txt", "abc", false}, {"d:\\", "*.c", "main", true}}
                                << QString() << QStringList();
    QTest::newRow("/q, second group not read")
        << text(u"/q␣c:\\␣*.txt␣abc␣T␣d:\\␣*.c␣main")
        << args({u"/q", u"c:\\", u"*.txt", u"abc", u"T", u"d:\\", u"*.c", u"main"})
        << Windows{{"c:\\", "*.txt", "abc", true}} << QStringLiteral("[1]") << QStringList();
    QTest::newRow("/q alone") << text(u"/q") << args({u"/q"}) << Windows{} << QString() << QStringList();
    QTest::newRow("/q root only") << text(u"/q␣c:\\") << args({u"/q", u"c:\\"}) << Windows{{"c:\\", "*.*", ""}}
                                  << QString() << QStringList{QStringLiteral("Specify a KeyWord!")};
    QTest::newRow("/Q is no switch") << text(u"/Q␣c:\\␣*.txt␣abc") << args({u"/Q", u"c:\\", u"*.txt", u"abc"})
                                     << Windows{{"/Q", "c:\\", "*.txt", true}} << QString() << QStringList();
    QTest::newRow("quoted with spaces")
        << text(u"″c:\\my␣docs″␣*.txt␣″two␣words″␣t") << args({u"c:\\my␣docs", u"*.txt", u"two␣words", u"t"})
        << Windows{{"c:\\my docs", "*.txt", "two words", true}} << QString() << QStringList();
    QTest::newRow("two spaces") << text(u"c:\\␣␣abc") << args({u"c:\\", u"", u"abc"})
                                << Windows{{"c:\\", "", "abc"}} << QString() << QStringList();
    QTest::newRow("empty quotes") << text(u"c:\\␣″″␣abc") << args({u"c:\\", u"", u"abc"})
                                  << Windows{{"c:\\", "", "abc"}} << QString() << QStringList();
    QTest::newRow("compare field other") << text(u"c:\\␣*.txt␣abc␣text") << args({u"c:\\", u"*.txt", u"abc", u"text"})
                                         << Windows{{"c:\\", "*.txt", "abc", true}} << QString() << QStringList();
    QTest::newRow("trailing space") << text(u"a␣") << args({u"a"}) << Windows{{"a", "", ""}} << QString()
                                    << QStringList();
    QTest::newRow("two trailing spaces") << text(u"a␣␣") << args({u"a", u""}) << Windows{{"a", "", ""}}
                                         << QString() << QStringList();
    QTest::newRow("quotes inside words") << text(u"ab″c␣d″e␣f") << args({u"ab″c", u"d″e", u"f"})
                                         << Windows{{"ab\"c", "d\"e", "f"}} << QString() << QStringList();
    QTest::newRow("quoted then glued") << text(u"″a␣b″c␣d") << args({u"a␣b″", u"d"})
                                       << Windows{{"a b\"", "d", ""}} << QString() << QStringList();
    QTest::newRow("opening quote, no space") << text(u"″abc") << args({u"ab"}) << Windows{{"ab", "", ""}}
                                             << QString() << QStringList();
    QTest::newRow("quote closed inside word") << text(u"″abc␣def␣g″h") << args({u"abc␣def␣g″"})
                                              << Windows{{"abc def g\"", "", ""}} << QString() << QStringList();
    QTest::newRow("two quotes") << text(u"″″") << args({u""}) << Windows{{"", "", ""}} << QString()
                                << QStringList();
}

void TestCommandLine::table()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);
    QFETCH(Windows, windows);
    QFETCH(QString, progress);
    QFETCH(QStringList, messages);

    // The splitting, on the text exactly as given.
    QStringList split{QStringLiteral("left over")};
    const int n = Module1::SplitCommandLine(split, commandLine);
    QCOMPARE(n, arguments.size());
    QCOMPARE(split, arguments + QStringList{QString()});

    // Start-up with these arguments: one window per group, numbered on from the registry.
    QStringList given;
    for (const QString &argument : std::as_const(arguments))
        given.append(rooted(argument));
    const int before = ModuleMain::SearchWindowCount();
    m_bar = ModuleMain::Main(given);
    QVERIFY(m_bar->isVisible());
    const QList<FormMain *> opened = m_bar->findChildren<FormMain *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(opened.size(), windows.size());
    QCOMPARE(ModuleMain::SearchWindowCount(), before + windows.size());
    for (int k = 0; k < opened.size(); ++k) {
        const FormMain *window = opened.at(k);
        const Window &expected = windows.at(k);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->Path(), rooted(expected.path));
        QCOMPARE(window->WildCard(), rooted(expected.wildCard));
        QCOMPARE(window->KeyWord(), expected.keyWord);
        QCOMPARE(window->TextCompare(), expected.textCompare);
        const QString caption = QStringLiteral("KTR [W %1]").arg(before + k + 1);
        QVERIFY2(window->windowTitle().startsWith(caption), qPrintable(window->windowTitle()));
        if (k == 0 && !progress.isEmpty())
            QVERIFY2(window->windowTitle().endsWith(progress), qPrintable(window->windowTitle()));
        if (k == 0 && progress.isEmpty())
            QCOMPARE(window->windowTitle(), caption);
    }
    QCOMPARE(m_messages, messages);
    // Messages of a "/q" search come before the bar window is shown.
    QCOMPARE(m_barVisibleAtMessage, QStringList(messages.size(), QStringLiteral("bar hidden")));
}

void TestCommandLine::malformedQuotings_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<QStringList>("arguments");

    // An opening quote never closed runs to the end of the text and only it is dropped.
    QTest::newRow("unclosed with space") << text(u"″abc␣def") << args({u"abc␣def"});
    QTest::newRow("unclosed after others") << text(u"x␣″my␣docs␣*.txt") << args({u"x", u"my␣docs␣*.txt"});
    QTest::newRow("lone quote then space") << text(u"″␣abc") << args({u"␣abc"});
    // A lone quote at the end is an empty argument.
    QTest::newRow("lone quote at end") << text(u"a␣″") << args({u"a", u""});
    QTest::newRow("lone quote alone") << text(u"″") << args({u""});
}

void TestCommandLine::malformedQuotings()
{
    QFETCH(QString, commandLine);
    QFETCH(QStringList, arguments);

    QStringList split;
    QCOMPARE(Module1::SplitCommandLine(split, commandLine), arguments.size());
    QCOMPARE(split, arguments + QStringList{QString()});
}

void TestCommandLine::joinGivesArgumentsBack_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("none") << QStringList();
    QTest::newRow("plain") << QStringList{"/q", "/home/me", "*.c", "main", "b"};
    QTest::newRow("spaces") << QStringList{"/home/me/my docs", "*.txt", "two words", "t"};
    QTest::newRow("empty ones") << QStringList{"", "/x", "", "abc", ""};
    QTest::newRow("quotes inside words") << QStringList{"ab\"c", "d\"e\"", "x"};
    QTest::newRow("leading quote") << QStringList{"\"quoted\"", "\"", "\"half"};
    QTest::newRow("quote after the spaces") << QStringList{"a b\"c", "z"};
    QTest::newRow("non-ASCII") << QStringList{QStringLiteral("/ホーム/日本語 フォルダ"), QStringLiteral("ü")};
}

void TestCommandLine::joinGivesArgumentsBack()
{
    QFETCH(QStringList, arguments);

    QStringList split;
    const int n = Module1::SplitCommandLine(split, Module1::JoinCommandLine(arguments));
    QCOMPARE(n, arguments.size());
    QCOMPARE(split, arguments + QStringList{QString()});
}

void TestCommandLine::argvReachesTheBoxes_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<Windows>("windows");

    // Each argv element is one argument, as the shell gave it: no quote is taken away, no
    // space cuts, an empty one keeps its place.
    QTest::newRow("quote and space") << QStringList{"/x", "*.c", "printf(\"a b\")", "b"}
                                     << Windows{{"/x", "*.c", "printf(\"a b\")", false}};
    QTest::newRow("quoted word") << QStringList{"/x", "\"hello world\""} << Windows{{"/x", "\"hello world\"", ""}};
    QTest::newRow("quoted root") << QStringList{"\"my docs\"", "*.txt"} << Windows{{"\"my docs\"", "*.txt", ""}};
    QTest::newRow("empty ones") << QStringList{"/x", "", "abc", "", "", "", "k"}
                                << Windows{{"/x", "", "abc", true}, {"", "", "k"}};
    QTest::newRow("trailing spaces kept") << QStringList{"/x ", " *.txt", "a  b "} << Windows{{"/x ", " *.txt", "a  b "}};
    QTest::newRow("Japanese") << QStringList{QStringLiteral("/ホーム/日本語 フォルダ"), QStringLiteral("*.テキスト"),
                                             QStringLiteral("検索　語"), QStringLiteral("t")}
                              << Windows{{QStringLiteral("/ホーム/日本語 フォルダ"), QStringLiteral("*.テキスト"),
                                          QStringLiteral("検索　語"), true}};
#ifndef _WIN32
    // A folder whose name is not UTF-8 keeps its byte, as the walker names it (Windows names
    // are UTF-16, and its program reads the command-line text, not argv).
    const QString oddRoot = QStringLiteral("/x/a") + QChar(TextEscape::escape(0xFF)) + QStringLiteral("b");
    QTest::newRow("byte that is not UTF-8") << QStringList{oddRoot, "*.c", "k"} << Windows{{oddRoot, "*.c", "k"}};
#endif
    QTest::newRow("looks like Qt's options") << QStringList{"-style", "-reverse", "-platform", "x", "/y", "-title", "-session"}
                                             << Windows{{"-style", "-reverse", "-platform"}, {"/y", "-title", "-session"}};
}

void TestCommandLine::argvReachesTheBoxes()
{
    QFETCH(QStringList, argv);
    QFETCH(Windows, windows);

    // argv as main() gets it: the program's name, then the arguments' bytes.
    QList<QByteArray> bytes{QByteArrayLiteral("ktr")};
    for (const QString &argument : std::as_const(argv))
        bytes.append(NativePath::toNative(argument));
    QList<const char *> pointers;
    for (const QByteArray &b : std::as_const(bytes))
        pointers.append(b.constData());
    pointers.append(nullptr);
    const QStringList arguments = Module1::ArgvArguments(int(bytes.size()), pointers.constData());
    QCOMPARE(arguments, argv);
#ifndef _WIN32
    QCOMPARE(Module1::CommandLineArguments(int(bytes.size()), pointers.constData()), argv);
#endif

    m_bar = ModuleMain::Main(arguments);
    const QList<FormMain *> opened = m_bar->findChildren<FormMain *>(Qt::FindDirectChildrenOnly);
    QCOMPARE(opened.size(), windows.size());
    for (int k = 0; k < opened.size(); ++k) {
        QCOMPARE(opened.at(k)->Path(), windows.at(k).path);
        QCOMPARE(opened.at(k)->WildCard(), windows.at(k).wildCard);
        QCOMPARE(opened.at(k)->KeyWord(), windows.at(k).keyWord);
        QCOMPARE(opened.at(k)->TextCompare(), windows.at(k).textCompare);
    }
    QVERIFY(m_messages.isEmpty());
}

#ifdef _WIN32
// The program reads the command-line text the system holds, not argv: after the program's
// name it is what Qt cut into this test's own arguments.
void TestCommandLine::systemCommandLine()
{
    const QStringList own = QCoreApplication::arguments().mid(1);
    const QString line = QString::fromWCharArray(GetCommandLineW());
    QVERIFY(line.endsWith(Module1::CommandLineText()));
    QVERIFY2(!Module1::CommandLineText().contains(QCoreApplication::applicationFilePath().section(u'/', -1)),
             qPrintable(Module1::CommandLineText()));
    const char *const ignored[] = {"not", "these", nullptr};
    QCOMPARE(Module1::CommandLineArguments(2, ignored), own);
}
#endif

QTEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
