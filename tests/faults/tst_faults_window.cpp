// The search window when its root is not a folder it can walk: missing, a file, a FIFO
// (opening one for reading would block), a dangling link. The search ends at once and
// the window tells the person that it failed; it stays usable for the next search.

#include "FaultFiles.h"

#include <FormMain.h>
#include <Messages.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

class tst_faults_window : public QObject
{
    Q_OBJECT

private slots:
    void badRoot_data();
    void badRoot();
};

void tst_faults_window::badRoot_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << QStringLiteral("missing");
    QTest::newRow("a file") << QStringLiteral("file");
#ifdef Q_OS_UNIX
    QTest::newRow("a FIFO") << QStringLiteral("fifo");
#endif
    QTest::newRow("a dangling link") << QStringLiteral("dangling");
}

void tst_faults_window::badRoot()
{
    QFETCH(QString, kind);
    QTemporaryDir tmp;
    const QString root = tmp.filePath(QStringLiteral("root"));
    if (kind == u"file")
        QVERIFY(FaultFiles::putFile(root, "kw\n"));
#ifdef Q_OS_UNIX
    else if (kind == u"fifo")
        QVERIFY(::mkfifo(QFile::encodeName(root).constData(), 0644) == 0);
    else if (kind == u"dangling")
        QVERIFY(QFile::link(tmp.filePath(QStringLiteral("nowhere")), root));
#else
    else if (kind == u"dangling" && !FaultFiles::makeSymlink(tmp.filePath(QStringLiteral("nowhere")), root))
        QSKIP("the system lets this user make no symbolic link");
#endif

    QStringList texts;
    Messages::setAnswerer([&texts](Messages::Kind, const QString &text, const QString &) {
        texts << text;
        return Messages::Answer::Ok;
    });
    FormMain window;
    // The root as the user types it: with the platform's separators.
    window.setPath(QDir::toNativeSeparators(root));
    window.setWildCard(QStringLiteral("*"));
    window.setKeyWord(QStringLiteral("kw"));
    window.Run(true);
    QCOMPARE(texts, QStringList{QStringLiteral("Compulsory completion or An error by the value which made a mistake.")});
    QCOMPARE(window.ListMainCount(), 0);

    // The next search, on a good root, runs normally.
    const QString good = tmp.filePath(QStringLiteral("good"));
    QVERIFY(QDir().mkpath(good));
    QVERIFY(FaultFiles::putFile(good + QStringLiteral("/a.txt"), "kw\n"));
    texts.clear();
    window.setPath(QDir::toNativeSeparators(good));
    window.Run(true);
    Messages::setAnswerer({});
    QCOMPARE(texts, QStringList());
    QCOMPARE(window.ListMainCount(), 1);
}

QTEST_MAIN(tst_faults_window)
#include "tst_faults_window.moc"
