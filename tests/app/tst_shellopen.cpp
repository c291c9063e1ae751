#include "ShellOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Receives the URLs that the desktop would open.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    void open(const QUrl &url) { urls.append(url); }
};

class TestShellOpen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void failures_data();
    void failures();
    void programGetsParametersAsOneArgument_data();
    void programGetsParametersAsOneArgument();
#ifndef _WIN32
    // On Windows a folder or document goes to Explorer or the program its type is associated
    // with; the test would start those, so there the program case shows the call.
    void folderAndDocumentGoToTheDesktop_data();
    void folderAndDocumentGoToTheDesktop();
#endif
    void handlerReceivesTheCall();

private:
    QString writeScript();

    QTemporaryDir m_dir;
    UrlCatcher m_catcher;
};

void TestShellOpen::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
}

void TestShellOpen::cleanupTestCase()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

#ifdef _WIN32
// The probe program beside the test, which writes the command-line text it was started with.
QString TestShellOpen::writeScript()
{
    const QString probe = QCoreApplication::applicationDirPath() + QStringLiteral("/shellopen_probe.exe");
    qputenv("KTR_SHELLOPEN_OUT", QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("args"))).toUtf8());
    return QFile::exists(probe) ? QDir::toNativeSeparators(probe) : QString();
}
#else
// A program that writes the number of its arguments and each of them on a line of its own,
// then renames the file into place, so a reader never sees half of it.
QString TestShellOpen::writeScript()
{
    const QString script = m_dir.filePath(QStringLiteral("print args.sh"));
    QFile file(script);
    if (!file.exists()) {
        if (!file.open(QIODevice::WriteOnly))
            return QString();
        file.write("#!/bin/sh\nout=\"$(dirname \"$0\")/args\"\n{ echo $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\"\n"
                   "mv \"$out.part\" \"$out\"\n");
        file.close();
        file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
    return script;
}
#endif

void TestShellOpen::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("results"); // the shell's codes for the failure

#ifdef _WIN32
    // The shell's own codes: Windows tells a missing folder by 3, Wine by 2. An empty name is
    // left out: the Windows shell may open the current folder for it.
    QTest::newRow("missing file") << QStringLiteral("no such file.txt") << QList<int>{2};
    QTest::newRow("missing folder") << QStringLiteral("no such folder\\x.txt") << QList<int>{2, 3};
#else
    QTest::newRow("empty name") << QString() << QList<int>{2};
    QTest::newRow("missing file") << QStringLiteral("no such file.txt") << QList<int>{2};
    QTest::newRow("missing folder") << QStringLiteral("no such folder/x.txt") << QList<int>{3};
#endif
}

void TestShellOpen::failures()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, results);

    const QString target = file.isEmpty() ? file : QDir::toNativeSeparators(m_dir.filePath(file));
    m_catcher.urls.clear();
    const int result = Module1::ShellOpen(target, QString());
    QVERIFY2(results.contains(result), qPrintable(QString::number(result)));
    QVERIFY(m_catcher.urls.isEmpty());
}

void TestShellOpen::programGetsParametersAsOneArgument_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QByteArray>("received");

    // No quotation marks are added and the text is not split at its spaces: on Windows the
    // program is given the text after its own name, as it is; elsewhere one argument.
#ifdef _WIN32
    QTest::newRow("path with spaces") << QStringLiteral("C:\\my docs\\a b.txt") << QByteArray("C:\\my docs\\a b.txt");
    QTest::newRow("quoted path") << QStringLiteral("\"C:\\my docs\\a b.txt\"") << QByteArray("\"C:\\my docs\\a b.txt\"");
    QTest::newRow("non-ASCII") << QStringLiteral("C:\\日本語 \U0001F408.txt")
                               << QStringLiteral("C:\\日本語 \U0001F408.txt").toUtf8();
    QTest::newRow("none") << QString() << QByteArray();
#else
    QTest::newRow("path with spaces") << QStringLiteral("/home/me/my docs/a b.txt")
                                      << QByteArray("1\n/home/me/my docs/a b.txt\n");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/日本語.txt") << QStringLiteral("1\n/tmp/日本語.txt\n").toUtf8();
    QTest::newRow("none") << QString() << QByteArray("0\n");
#endif
}

void TestShellOpen::programGetsParametersAsOneArgument()
{
    QFETCH(QString, parameters);
    QFETCH(QByteArray, received);

    const QString program = writeScript();
    QVERIFY(!program.isEmpty());
    const QString out = m_dir.filePath(QStringLiteral("args"));
    QFile::remove(out);

    const QString before = parameters;
    QVERIFY(Module1::ShellOpen(program, parameters) > 32);
    QCOMPARE(parameters, before);

    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
#ifdef _WIN32
    // The shell writes the program's name first, quoted when it holds a space, then the text.
    QByteArray line = file.readAll();
    const QByteArray name = QDir::toNativeSeparators(program).toUtf8();
    for (const QByteArray &start : {'"' + name + '"', name}) {
        if (line.startsWith(start)) {
            line = line.mid(start.size());
            break;
        }
    }
    if (line.startsWith(' '))
        line = line.mid(1);
    QCOMPARE(line, received);
#else
    QCOMPARE(file.readAll(), received);
#endif
}

#ifndef _WIN32
void TestShellOpen::folderAndDocumentGoToTheDesktop_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");

    QTest::newRow("folder with a space") << QStringLiteral("a folder") << true;
    QTest::newRow("document") << QStringLiteral("notes.txt") << false;
}

void TestShellOpen::folderAndDocumentGoToTheDesktop()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);

    const QString path = m_dir.filePath(name);
    if (folder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    m_catcher.urls.clear();
    QVERIFY(Module1::ShellOpen(path, QStringLiteral("ignored")) > 32);
    QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
}
#endif

void TestShellOpen::handlerReceivesTheCall()
{
    QStringList calls;
    Module1::setShellOpenHandler([&calls](const QString &file, const QString &parameters) {
        calls << file << parameters;
        return 7;
    });
    QCOMPARE(Module1::ShellOpen(QStringLiteral("/x"), QStringLiteral("y z")), 7);
    Module1::setShellOpenHandler({});
    QCOMPARE(calls, (QStringList{"/x", "y z"}));
    // The shell again: a missing file is not found.
    QCOMPARE(Module1::ShellOpen(QDir::toNativeSeparators(m_dir.filePath(QStringLiteral("no such file"))), QString()), 2);
}

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
