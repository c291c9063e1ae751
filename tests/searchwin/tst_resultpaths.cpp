#include "FormMain.h"
#include "NativePath.h"
#include "PendingMessages.h"
#include "SearchFixture.h"

#include <QFile>
#include <QListView>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

bool writeNative(const QByteArray &native, const QByteArray &bytes)
{
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool ok = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == ssize_t(bytes.size());
    return fd >= 0 && ::close(fd) == 0 && ok;
}

} // namespace

// The path of a result row whose file name is not UTF-8: shown with its byte escaped, kept
// as the path itself, which is what a double-click opens.
class tst_ResultPaths : public QObject
{
    Q_OBJECT

private slots:
    void init() { PendingMessages::setSliceMs(8); }

    void nameThatIsNotUtf8()
    {
        SearchFixture fixture;
        const QByteArray root = QFile::encodeName(fixture.root());
        QVERIFY(writeNative(root + "/a\xff.txt", "one needle\n"));
        QVERIFY(writeNative(root + "/a\xfe.txt", "two needle\n"));
        const QString fe = NativePath::fromNative(root + "/a\xfe.txt");
        const QString ff = NativePath::fromNative(root + "/a\xff.txt");
        QStringList opened;
        FormMain::setHitOpener([&](FormMain &, const QString &path, int) { opened << path; });

        FormMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setPath(fixture.root());
        window.setWildCard(QString());
        window.setKeyWord(QStringLiteral("needle"));
        window.Run(true);
        QCOMPARE(window.ListMainCount(), 2);
        QCOMPARE(window.ListHitPathText(0), fe);
        QCOMPARE(window.ListHitPathText(1), ff);

        const QAbstractItemModel *paths = control<QListView>(window, "ListHitPathBox")->model();
        const QStringList shown = {fixture.root() + QStringLiteral("/a\\xFE.txt"),
                                   fixture.root() + QStringLiteral("/a\\xFF.txt")};
        for (int row = 0; row < 2; ++row) {
            QCOMPARE(paths->data(paths->index(row, 0), Qt::DisplayRole).toString(), shown[row]);
            QCOMPARE(paths->data(paths->index(row, 0), Qt::ToolTipRole).toString(), shown[row]);
        }

        auto *list = control<QListView>(window, "ListMain");
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(opened, QStringList{ff});
        FormMain::setHitOpener({});
        QVERIFY(fixture.messages.isEmpty());
        // QTemporaryDir cannot name them.
        QCOMPARE(::unlink(root + "/a\xff.txt"), 0);
        QCOMPARE(::unlink(root + "/a\xfe.txt"), 0);
    }
};

QTEST_MAIN(tst_ResultPaths)
#include "tst_resultpaths.moc"
