#include "CFile.h"
#include "LookAheadPipeline.h"
#include "WalkFixtures.h"
#include "WalkRule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <mutex>

// The walk's rule where the engine lists ahead.
class TestWalkRule : public QObject
{
    Q_OBJECT

private slots:
    // The listing ahead asks the walk's rule as the sequential walk does, from whichever thread
    // lists: a folder it refuses and a file whose name does not match get no job, so nobody
    // lists or scans them.
    void listingAheadAsksTheRule_data()
    {
        QTest::addColumn<int>("workers");
        QTest::newRow("the replay lists") << 0;
        QTest::newRow("workers list") << 3;
    }
    void listingAheadAsksTheRule()
    {
        QFETCH(int, workers);
        QTemporaryDir dir;
        for (const char *name : {"a/b/f.txt", "a/skip/g.txt", "c/skip.txt", "x.txt", "y.dat"}) {
            const QString path = dir.path() + '/' + QLatin1String(name);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        std::mutex askedLock;
        QStringList asked;
        auto rule = std::make_shared<const WalkRule>(
            QStringLiteral("*.TXT"), [&](QStringView folder, QStringView name) {
                const std::lock_guard lock(askedLock);
                asked.append(QDir::fromNativeSeparators(folder.toString()) + '|' + name.toString());
                return name != u"skip";
            });
        LookAheadPipeline pipeline(WalkFixtures::native(dir.path()), rule, SearchKey(), workers);
        // Down the listings as the replay goes, noting each entry and whether it got a job.
        QStringList walked;
        std::function<void(LookAheadJob &, const QString &)> walk = [&](LookAheadJob &listing, const QString &folder) {
            QCOMPARE(pipeline.waitListed(listing), LookAheadPipeline::Wait::Ready);
            QVERIFY(listing.listOk);
            for (const LookAheadJob::Child &child : listing.children) {
                walked.append(folder + child.name + (child.job ? "" : " (no job)"));
                if (child.kind == CFile::Folder && child.job)
                    walk(*child.job, folder + child.name + '/');
                else if (child.job)
                    pipeline.release(*child.job);
            }
        };
        walk(*pipeline.root(), QString());
        pipeline.stop();
        QCOMPARE(walked, QStringList({"a", "a/b", "a/b/f.txt", "a/skip (no job)", "c", "c/skip.txt", "x.txt",
                                      "y.dat (no job)"}));
        const std::lock_guard lock(askedLock);
        asked.sort();
        QCOMPARE(asked, QStringList({"a/|b", "a/|skip", "|a", "|c"}));
    }
};

QTEST_GUILESS_MAIN(TestWalkRule)
#include "tst_walkrule.moc"
