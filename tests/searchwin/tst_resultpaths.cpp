#include "FormMain.h"
#include "NativePath.h"
#include "PendingMessages.h"
#include "SearchFixture.h"

#include <QFile>
#include <QListView>
#include <QTest>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A file whose name a conversion on the way would get wrong: the path a search reports for it
// and the path it shows.
struct AwkwardName
{
    QString path;
    QString shown;
};

#ifdef Q_OS_WIN

// Names are UTF-16. Through an ANSI code page, "ā" would become "a" (best fit), so the second
// name would open the first file, and the emoji would become "?", opening nothing.
class AwkwardFiles
{
public:
    explicit AwkwardFiles(const SearchFixture &fixture)
    {
        const QStringList names = {QStringLiteral("aa.txt"), QStringLiteral("a\u0101.txt"),
                                   QStringLiteral("a\U0001F600.txt"), QStringLiteral("a\U0001F601.txt")};
        for (const QString &name : names) {
            const QString path = fixture.path(name);
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(name.toUtf8() + " needle\n") <= 0)
                qFatal("cannot write %s", qPrintable(path));
            m_names.append({path, path});
        }
    }

    // In the order a search lists them (by code point).
    const QList<AwkwardName> &names() const { return m_names; }

private:
    QList<AwkwardName> m_names;
};

#else

// Names are bytes: two that are not UTF-8, shown with the byte escaped.
class AwkwardFiles
{
public:
    explicit AwkwardFiles(const SearchFixture &fixture)
        : m_root(QFile::encodeName(fixture.root()))
    {
        for (const char *name : {"a\xfe.txt", "a\xff.txt"}) {
            const QByteArray native = m_root + '/' + name;
            const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            const QByteArray text = QByteArray(name) + " needle\n";
            const bool written = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size());
            if (fd < 0 || ::close(fd) != 0 || !written)
                qFatal("cannot write %s", native.constData());
            m_files.append(native);
        }
        const QString root = fixture.root();
        m_names = {{NativePath::fromNative(m_files[0]), root + QStringLiteral("/a\\xFE.txt")},
                   {NativePath::fromNative(m_files[1]), root + QStringLiteral("/a\\xFF.txt")}};
    }
    // QTemporaryDir cannot name them.
    ~AwkwardFiles()
    {
        for (const QByteArray &native : m_files)
            ::unlink(native.constData());
    }
    AwkwardFiles(const AwkwardFiles &) = delete;
    AwkwardFiles &operator=(const AwkwardFiles &) = delete;

    const QList<AwkwardName> &names() const { return m_names; }

private:
    QByteArray m_root;
    QList<QByteArray> m_files;
    QList<AwkwardName> m_names;
};

#endif

} // namespace

// The path of a result row whose file name is not plain text to every conversion: shown as
// such a name is shown, kept as the path itself, which is what a double-click opens.
class tst_ResultPaths : public QObject
{
    Q_OBJECT

private slots:
    void init() { PendingMessages::setSliceMs(8); }

    void namesKeptExactly()
    {
        SearchFixture fixture;
        const AwkwardFiles files(fixture);
        const QList<AwkwardName> &names = files.names();
        QStringList opened;
        FormMain::setHitOpener([&](FormMain &, const QString &path, int, int) { opened << path; });

        FormMain window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setPath(fixture.root());
        window.setWildCard(QString());
        window.setKeyWord(QStringLiteral("needle"));
        window.Run(true);
        QCOMPARE(window.ListMainCount(), names.size());

        const QAbstractItemModel *paths = control<QListView>(window, "ListHitPathBox")->model();
        for (int row = 0; row < names.size(); ++row) {
            QCOMPARE(window.ListHitPathText(row), names[row].path);
            QCOMPARE(paths->data(paths->index(row, 0), Qt::DisplayRole).toString(), names[row].shown);
            QCOMPARE(paths->data(paths->index(row, 0), Qt::ToolTipRole).toString(), names[row].shown);
        }

        // The second row: the one a lossy conversion would confuse with the first.
        auto *list = control<QListView>(window, "ListMain");
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(opened, QStringList{names[1].path});
        FormMain::setHitOpener({});
        QVERIFY(fixture.messages.isEmpty());
    }
};

QTEST_MAIN(tst_ResultPaths)
#include "tst_resultpaths.moc"
