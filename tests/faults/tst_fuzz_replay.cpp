// Replays every stored fuzz input (the seed corpora and every crash the fuzzers found,
// fuzz/corpus/<target>/) through the fuzz targets' checks, so that the normal suite, and
// the sanitizer build with it, holds every property on every input that ever broke one.

#include "FuzzChecks.h"

#include <QDir>
#include <QFile>
#include <QTest>

class tst_fuzz_replay : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

Q_DECLARE_METATYPE(FuzzChecks::Check)

void tst_fuzz_replay::replay_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<FuzzChecks::Check>("check");

    const QList<QPair<QString, FuzzChecks::Check>> targets = {
        {QStringLiteral("textfile"), FuzzChecks::textFile},
        // The same inputs as real files: read, then saved back unchanged.
        {QStringLiteral("textfile"), FuzzChecks::textFileOnDisk},
        {QStringLiteral("wildcard"), FuzzChecks::wildCard},
        {QStringLiteral("linepos"), FuzzChecks::linePos},
        {QStringLiteral("scan"), FuzzChecks::scan},
        {QStringLiteral("commandline"), FuzzChecks::commandLine},
    };
    const QDir corpus(QStringLiteral(KTR_FUZZ_CORPUS_DIR));
    int inputs = 0;
    for (qsizetype k = 0; k < targets.size(); ++k) {
        const QString &target = targets[k].first;
        const bool onDisk = k > 0 && targets[k - 1].first == target;
        const QStringList files = QDir(corpus.filePath(target)).entryList(QDir::Files, QDir::Name);
        QVERIFY2(!files.isEmpty(), qPrintable(QStringLiteral("no stored inputs for %1").arg(target)));
        for (const QString &name : files) {
            const QString row = target + (onDisk ? QStringLiteral(" on disk/") : QStringLiteral("/")) + name;
            QTest::newRow(qPrintable(row)) << corpus.filePath(target + u'/' + name) << targets[k].second;
            ++inputs;
        }
    }
    QVERIFY(inputs > 0);
}

void tst_fuzz_replay::replay()
{
    QFETCH(QString, file);
    QFETCH(FuzzChecks::Check, check);
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    QString why;
    QVERIFY2(check(reinterpret_cast<const std::uint8_t *>(bytes.constData()), size_t(bytes.size()), why),
             qPrintable(why));
}

QTEST_GUILESS_MAIN(tst_fuzz_replay)
#include "tst_fuzz_replay.moc"
