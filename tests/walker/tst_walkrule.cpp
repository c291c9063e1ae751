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

namespace {

// The entries a walk reports, relative to root with '/', each marked with what the rule does
// with it: "+" a file it takes, "/" a folder it enters, "-" one it leaves out.
QString marked(const WalkRule &rule, const QString &relative, int kind)
{
    const qsizetype slash = relative.lastIndexOf(u'/');
    const QString folder = QDir::toNativeSeparators(relative.left(slash + 1));
    const QString name = relative.mid(slash + 1);
    const bool yes = kind == CFile::Folder ? rule.enterFolder(folder, name) : rule.takeFile(folder, name);
    return relative + (kind == CFile::Folder ? (yes ? " /" : " -") : (yes ? " +" : ""));
}

// Goes down the listings made ahead as the replay does, telling seen of every entry with its
// path relative to the root ('/'-separated); a folder with a job is entered after its entry.
void walkAhead(LookAheadPipeline &pipeline, const std::function<void(const LookAheadJob::Child &, const QString &)> &seen)
{
    std::function<void(LookAheadJob &, const QString &)> walk = [&](LookAheadJob &listing, const QString &folder) {
        QCOMPARE(pipeline.waitListed(listing), LookAheadPipeline::Wait::Ready);
        QVERIFY(listing.listOk);
        for (const LookAheadJob::Child &child : listing.children) {
            seen(child, folder + child.name);
            if (child.kind == CFile::Folder && child.job)
                walk(*child.job, folder + child.name + '/');
            else if (child.job)
                pipeline.release(*child.job);
        }
    };
    walk(*pipeline.root(), QString());
    pipeline.stop();
}

} // namespace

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
        walkAhead(pipeline, [&](const LookAheadJob::Child &child, const QString &path) {
            walked.append(path + (child.job ? "" : " (no job)"));
        });
        QCOMPARE(walked, QStringList({"a", "a/b", "a/b/f.txt", "a/skip (no job)", "c", "c/skip.txt", "x.txt",
                                      "y.dat (no job)"}));
        const std::lock_guard lock(askedLock);
        asked.sort();
        QCOMPARE(asked, QStringList({"a/|b", "a/|skip", "|a", "|c"}));
    }

    // The wildcard's path terms leave folders out of the walk, the sequential walk and the
    // listing ahead alike: a folder left out is reported but none of its entries is.
    void wildCardLeavesFoldersOut_data()
    {
        QTest::addColumn<QString>("wildCard");
        QTest::addColumn<QStringList>("walked");
        QTest::newRow("a folder at any depth")
            << QStringLiteral("*.c \\an */drivers/*")
            << QStringList{"a.c +", "build /", "build/out.c +", "drivers -", "src /", "src/drivers -",
                           "src/drivers.c /", "src/drivers.c/w.c +", "src/main.c +", "src/main.h"};
        QTest::newRow("the top folder")
            << QStringLiteral("* \\an /build/*")
            << QStringList{"a.c +", "build -", "drivers /", "drivers/sub /", "drivers/sub/y.c +", "drivers/x.c +",
                           "src /", "src/drivers /", "src/drivers/z.c +", "src/drivers.c /",
                           "src/drivers.c/w.c +", "src/main.c +", "src/main.h +"};
        QTest::newRow("one folder only, letter case not counting")
            << QStringLiteral("/SRC/*.[ch]")
            << QStringList{"a.c", "build -", "drivers -", "src /", "src/drivers /", "src/drivers/z.c +",
                           "src/drivers.c /", "src/drivers.c/w.c +", "src/main.c +", "src/main.h +"};
        QTest::newRow("names only")
            << QStringLiteral("*.h")
            << QStringList{"a.c", "build /", "build/out.c", "drivers /", "drivers/sub /", "drivers/sub/y.c",
                           "drivers/x.c", "src /", "src/drivers /", "src/drivers/z.c", "src/drivers.c /",
                           "src/drivers.c/w.c", "src/main.c", "src/main.h +"};
    }
    void wildCardLeavesFoldersOut()
    {
        QFETCH(QString, wildCard);
        QFETCH(QStringList, walked);
        QTemporaryDir dir;
        for (const char *name : {"a.c", "build/out.c", "drivers/x.c", "drivers/sub/y.c", "src/drivers/z.c",
                                 "src/drivers.c/w.c", "src/main.c", "src/main.h"}) {
            const QString path = dir.path() + '/' + QLatin1String(name);
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        const auto rule = std::make_shared<const WalkRule>(wildCard, WalkRule::wildCardFolders(wildCard));
        const QString root = WalkFixtures::native(dir.path());

        CFile walker;
        walker.setPath(root);
        walker.setRule(rule);
        QStringList sequential;
        QObject::connect(&walker, &CFile::ListProcess, [&](const QString &path, int kind, bool &) {
            if (kind != CFile::End)
                sequential << marked(*rule, QDir::fromNativeSeparators(path.mid(root.size() + 1)), kind);
        });
        QCOMPARE(walker.Run(), 0);
        QCOMPARE(sequential, walked);

        for (const int workers : {0, 3}) {
            LookAheadPipeline pipeline(root, rule, SearchKey(), workers);
            QStringList ahead;
            QStringList wrongJobs;
            walkAhead(pipeline, [&](const LookAheadJob::Child &child, const QString &path) {
                const QString entry = marked(*rule, path, child.kind);
                // A job for what the rule takes or enters, and nothing else.
                if (bool(child.job) != (entry.endsWith(" +") || entry.endsWith(" /")))
                    wrongJobs << entry;
                ahead << entry;
            });
            QCOMPARE(ahead, walked);
            QCOMPARE(wrongJobs, QStringList());
        }
    }
};

QTEST_GUILESS_MAIN(TestWalkRule)
#include "tst_walkrule.moc"
