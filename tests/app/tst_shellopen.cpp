#include "ShellOpen.h"

#include <QDesktopServices>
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
    void folderAndDocumentGoToTheDesktop_data();
    void folderAndDocumentGoToTheDesktop();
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

void TestShellOpen::failures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("result");

    QTest::newRow("empty name") << QString() << 2;
    QTest::newRow("missing file") << QStringLiteral("no such file.txt") << 2;
    QTest::newRow("missing folder") << QStringLiteral("no such folder/x.txt") << 3;
}

void TestShellOpen::failures()
{
    QFETCH(QString, file);
    QFETCH(int, result);

    const QString target = file.isEmpty() ? file : m_dir.filePath(file);
    m_catcher.urls.clear();
    QCOMPARE(Module1::ShellOpen(target, QString()), result);
    QVERIFY(m_catcher.urls.isEmpty());
}

void TestShellOpen::programGetsParametersAsOneArgument_data()
{
    QTest::addColumn<QString>("parameters");
    QTest::addColumn<QByteArray>("received");

    // No quotation marks are added and the text is not split at its spaces.
    QTest::newRow("path with spaces") << QStringLiteral("/home/me/my docs/a b.txt")
                                      << QByteArray("1\n/home/me/my docs/a b.txt\n");
    QTest::newRow("non-ASCII") << QStringLiteral("/tmp/日本語.txt") << QStringLiteral("1\n/tmp/日本語.txt\n").toUtf8();
    QTest::newRow("none") << QString() << QByteArray("0\n");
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
    QCOMPARE(file.readAll(), received);
}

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
    QCOMPARE(Module1::ShellOpen(QString(), QString()), 2);
}

QTEST_MAIN(TestShellOpen)
#include "tst_shellopen.moc"
