#include "FormParent.h"
#include "LastWindowWatcher.h"
#include "ModuleMain.h"

#include "ClassKTR.h"
#include "FormMain.h"
#include "Messages.h"
#include "Twips.h"

#include "FileTextEdit.h"
#include "FileViewRegistry.h"
#include "FormFileView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

struct Box
{
    Messages::Kind kind;
    QString text;
    QString title;
};

} // namespace

class TestModuleMain : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void barWindow();
    void registryNumbering();
    void newSearchCommand();
    void quitApp_data();
    void quitApp();
    void about();
    void lastWindowClosed();
    void windowClosedDuringItsSearch();
    void resultRowOpensViewer();

private:
    void clickMenu(const char *name);

    QList<Box> m_boxes;
    Messages::Answer m_answer = Messages::Answer::No;
    int m_ends = 0;
    FormParent *m_bar = nullptr;
    QList<QPointer<FormMain>> m_loose;
};

void TestModuleMain::initTestCase()
{
    Messages::setAnswerer([this](Messages::Kind kind, const QString &text, const QString &title) {
        m_boxes.append({kind, text, title});
        return kind == Messages::Kind::Question ? m_answer : Messages::Answer::Ok;
    });
    ModuleMain::setEndHandler([this] { ++m_ends; });
}

void TestModuleMain::init()
{
    m_boxes.clear();
    m_ends = 0;
}

void TestModuleMain::cleanup()
{
    delete m_bar;
    m_bar = nullptr;
    for (const QPointer<FormMain> &window : std::as_const(m_loose))
        delete window.data();
    m_loose.clear();
}

void TestModuleMain::clickMenu(const char *name)
{
    auto *action = m_bar->findChild<QAction *>(QString::fromLatin1(name));
    QVERIFY(action);
    QMenuBar *menu = m_bar->menuBar();
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

void TestModuleMain::barWindow()
{
    m_bar = ModuleMain::Main({});
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));

    // Version 1.0.4 reads 1.0.4, after the application title and one space.
    QCOMPARE(m_bar->windowTitle(), QStringLiteral("KTR 1.0.4"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("KTR"));
    QCOMPARE(QCoreApplication::applicationVersion(), QStringLiteral("1.0.4"));

    QStringList texts;
    QStringList names;
    for (const QAction *action : m_bar->menuBar()->actions()) {
        texts.append(action->text());
        names.append(action->objectName());
        QVERIFY(!action->menu());
        QVERIFY(action->shortcut().isEmpty());
    }
    QCOMPARE(texts, (QStringList{"&New Search", "&Quit", "&About"}));
    QCOMPARE(names, (QStringList{"mnuNewSearch", "mnuQuit", "mnuAbout"}));

    // A fixed frame without a maximise button; the client area below the menu is 2910 x 345 twips.
    QVERIFY(!(m_bar->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_bar->windowFlags() & Qt::WindowMinimizeButtonHint);
    QCOMPARE(m_bar->minimumSize(), m_bar->maximumSize());
    QCOMPARE(m_bar->centralWidget()->size(),
             QSize(Twips::toPixelsX(m_bar, 2910), Twips::toPixelsY(m_bar, 345)));
    QVERIFY(m_bar->menuBar()->actionGeometry(m_bar->menuBar()->actions().last()).right() < m_bar->width());
}

void TestModuleMain::registryNumbering()
{
    const int before = ModuleMain::SearchWindowCount();
    QList<int> indices;
    for (int k = 0; k < 3; ++k) {
        indices.append(ModuleMain::NewSearchWindow());
        m_loose.append(ModuleMain::SearchWindows().at(indices.last()));
    }
    QCOMPARE(indices, (QList<int>{before, before + 1, before + 2}));
    for (int k = 0; k < 3; ++k) {
        QVERIFY(m_loose.at(k));
        QCOMPARE(m_loose.at(k)->windowTitle(), QStringLiteral("KTR [W %1]").arg(before + k + 1));
        QVERIFY(!m_loose.at(k)->isVisible());
    }

    // Only the window created last is referred to, in the next-to-last of before + 4 slots.
    const QList<QPointer<FormMain>> &registry = ModuleMain::SearchWindows();
    QCOMPARE(registry.size(), before + 4);
    for (int slot = 0; slot < registry.size(); ++slot)
        QCOMPARE(registry.at(slot).data(), slot == before + 2 ? m_loose.at(2).data() : nullptr);

    // The earlier windows live on and stay usable; a closed window's number is not given again.
    m_loose.at(0)->show();
    m_loose.at(0)->setKeyWord(QStringLiteral("still usable"));
    QCOMPARE(m_loose.at(0)->KeyWord(), QStringLiteral("still usable"));
    m_loose.at(0)->close();
    m_loose.append(ModuleMain::SearchWindows().at(ModuleMain::NewSearchWindow()));
    QCOMPARE(m_loose.last()->windowTitle(), QStringLiteral("KTR [W %1]").arg(before + 4));
    QCOMPARE(ModuleMain::SearchWindowCount(), before + 4);
}

void TestModuleMain::newSearchCommand()
{
    // Windows of the command line are counted in the same sequence as those of New Search.
    const int before = ModuleMain::SearchWindowCount();
    m_bar = ModuleMain::Main({"/a", "*.c", "x", "t", "/b"});
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    QCOMPARE(m_bar->findChildren<FormMain *>().size(), 2);

    clickMenu("mnuNewSearch");
    FormMain *window = ModuleMain::SearchWindows().at(before + 2);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("KTR [W %1]").arg(before + 3));
    QVERIFY(window->isVisible());
    QVERIFY(window->isWindow());
    QCOMPARE(window->parentWidget(), m_bar);
    QCOMPARE(window->Path(), QString());
    QCOMPARE(window->WildCard(), QString());
    QCOMPARE(window->KeyWord(), QString());
    QVERIFY(window->TextCompare());
    QVERIFY(m_boxes.isEmpty());
}

void TestModuleMain::quitApp_data()
{
    QTest::addColumn<Messages::Answer>("answer");
    QTest::addColumn<int>("ends");

    QTest::newRow("No leaves everything") << Messages::Answer::No << 0;
    QTest::newRow("Yes closes and ends") << Messages::Answer::Yes << 1;
}

void TestModuleMain::quitApp()
{
    QFETCH(Messages::Answer, answer);
    QFETCH(int, ends);

    m_bar = ModuleMain::Main({"/somewhere"});
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    const QList<FormMain *> windows = m_bar->findChildren<FormMain *>();
    QCOMPARE(windows.size(), 1);

    m_answer = answer;
    clickMenu("mnuQuit");

    // One question, and no other box after a Yes.
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes.at(0).kind, Messages::Kind::Question);
    QCOMPARE(m_boxes.at(0).text, QStringLiteral("It is Ended. Is it good?"));
    QCOMPARE(m_boxes.at(0).title, QStringLiteral("KTR"));
    QCOMPARE(m_ends, ends);
    QCOMPARE(m_bar->isVisible(), ends == 0);
    // The search window gets no closing of its own: the end takes it with the program.
    QVERIFY(windows.at(0)->isVisible());
    QCOMPARE(windows.at(0)->Path(), QStringLiteral("/somewhere"));
}

void TestModuleMain::about()
{
    m_bar = ModuleMain::Main({});
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    clickMenu("mnuAbout");

    QCOMPARE(m_boxes.size(), 1);
    const Box &box = m_boxes.at(0);
    QCOMPARE(box.kind, Messages::Kind::Information);
    QCOMPARE(box.title, QStringLiteral("About"));
    QCOMPARE(box.text, QStringLiteral("Copyright\t%1\r\nE-Mail\t%2")
                           .arg(QString::fromUtf8(KTR_AUTHOR_NAME), QString::fromUtf8(KTR_AUTHOR_EMAIL)));
    QVERIFY(!QStringLiteral(KTR_AUTHOR_NAME).isEmpty());
    QVERIFY(QStringLiteral(KTR_AUTHOR_EMAIL).contains(u'@'));
    QCOMPARE(m_ends, 0);
}

void TestModuleMain::lastWindowClosed()
{
    LastWindowWatcher watcher;
    QSignalSpy spy(&watcher, &LastWindowWatcher::lastWindowClosed);

    m_bar = ModuleMain::Main({});
    QVERIFY(QTest::qWaitForWindowExposed(m_bar));
    clickMenu("mnuNewSearch");
    FormMain *search = ModuleMain::SearchWindows().at(ModuleMain::SearchWindowCount() - 1);
    QVERIFY(QTest::qWaitForWindowExposed(search));
    // A window that was never shown keeps nothing alive.
    m_loose.append(ModuleMain::SearchWindows().at(ModuleMain::NewSearchWindow()));

    // The bar window's close box: the search window it owns stays, and so does the program.
    QVERIFY(m_bar->close());
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QVERIFY(search->isVisible());
    QCOMPARE(spy.count(), 0);

    search->close();
    QTRY_COMPARE(spy.count(), 1);
}

void TestModuleMain::windowClosedDuringItsSearch()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (int k = 0; k < 40; ++k) {
        QFile file(dir.filePath(QStringLiteral("f%1.txt").arg(k)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("a kw line\n").repeated(20));
    }
    LastWindowWatcher watcher;
    QSignalSpy spy(&watcher, &LastWindowWatcher::lastWindowClosed);
    // Roots as a user types them: with the platform's separators.
    m_bar = ModuleMain::Main({QDir::toNativeSeparators(dir.path()), "*.txt", "kw"});
    const QPointer<FormMain> search = m_bar->findChild<FormMain *>();
    QVERIFY(search);
    QVERIFY(QTest::qWaitForWindowExposed(search));
    QVERIFY(m_bar->close());

    // The last window is closed at its third row, while its search runs.
    int rows = 0;
    connect(search->findChild<ClassKTR *>(QStringLiteral("CKTR")), &ClassKTR::ListProcess, search,
            [&](int, int, int, const QString &, const QString &path, bool &) {
                if (!path.isEmpty() && ++rows == 3)
                    search->close();
            });
    search->findChild<QPushButton *>(QStringLiteral("CommandRun"))->click();

    // Nothing tells of the stopped search of a window that is gone, so nothing is left on
    // screen: the program's last window has closed, and the window object ends.
    QCOMPARE(rows, 3);
    QVERIFY(m_boxes.isEmpty());
    QTRY_COMPARE(spy.count(), 1);
    QTRY_VERIFY(!search);
}

// Start-up wires the search windows' double-click to the viewer.
void TestModuleMain::resultRowOpensViewer()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = QDir::toNativeSeparators(dir.filePath(QStringLiteral("a.txt")));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("first line\r\nthe Needle here\r\n");
    }
    m_bar = ModuleMain::Main({"/q", QDir::toNativeSeparators(dir.path()), "*.txt", "needle"});
    FormMain *search = m_bar->findChild<FormMain *>();
    QVERIFY(search);
    QCOMPARE(search->ListMainCount(), 1);
    QVERIFY(QTest::qWaitForWindowExposed(search));

    auto *list = search->findChild<QListView *>(QStringLiteral("ListMain"));
    QVERIFY(list);
    const QModelIndex row = list->model()->index(0, 0);
    const int viewsBefore = ModuleMain::FileViewCount();
    // The row selects its own occurrence, whatever the keyword box holds by now.
    search->setKeyWord(QStringLiteral("needle here"));
    // A real double-click: the first press selects the row, the second one opens it.
    const QPoint where = list->visualRect(row).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);

    QCOMPARE(ModuleMain::FileViewCount(), viewsBefore + 1);
    FormFileView *view = ModuleMain::FileViews().at(viewsBefore);
    QVERIFY(view);
    QVERIFY(view->isVisible());
    QCOMPARE(view->parentWidget(), search);
    QCOMPARE(view->Path(), path);
    QCOMPARE(view->TextMain()->textCursor().selectedText(), QStringLiteral("Needle"));
}

QTEST_MAIN(TestModuleMain)
#include "tst_modulemain.moc"
