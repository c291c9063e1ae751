#include "ViewerTestSupport.h"

#include <QApplication>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>

namespace {

// The window an X11 window names in its WM_TRANSIENT_FOR (0 when it names none), read by
// xprop as a window manager would see it.
WId transientForOnX11(WId window)
{
    QProcess xprop;
    xprop.start(u"xprop"_qs, {u"-id"_qs, QString::number(window), u"WM_TRANSIENT_FOR"_qs});
    if (!xprop.waitForFinished(10000))
        return WId(-1);
    const QString said = QString::fromLocal8Bit(xprop.readAllStandardOutput());
    const QRegularExpressionMatch id = QRegularExpression(u"window id # (0x[0-9a-fA-F]+)"_qs).match(said);
    return id.hasMatch() ? WId(id.captured(1).toULongLong(nullptr, 16)) : WId(0);
}

} // namespace

// A viewer belongs to the search window it was opened from: in front of it (on X11 the window
// manager reads that from WM_TRANSIENT_FOR), not modal, and closed with it. Also run on a real
// X server (the _x11 test), where the X property itself is checked.
class TestViewerOwner : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void ownedButNotModal()
    {
        QVERIFY(putFile(m_dir.filePath(u"a.txt"_qs), "text"));
        ViewerOwner owner;
        owner.window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner.window()));

        FormFileView *view = owner.open(m_dir.filePath(u"a.txt"_qs), 1, 1);

        QVERIFY(view);
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QVERIFY(view->isWindow());
        QCOMPARE(view->parentWidget(), owner.window());
        QCOMPARE(view->windowHandle()->transientParent(), owner.window()->windowHandle());
        // The owner and every other window stay usable.
        QCOMPARE(view->windowModality(), Qt::NonModal);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!view->windowHandle()->isModal());
        // An ordinary frame: it can be minimised and maximised.
        QVERIFY(view->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(view->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        if (QGuiApplication::platformName() == u"xcb")
            QCOMPARE(transientForOnX11(view->winId()), owner.window()->winId());
    }

    void closingTheOwnerClosesEveryViewer()
    {
        QVERIFY(putFile(m_dir.filePath(u"b.txt"_qs), "text"));
        ScriptedMessages messages;
        ViewerOwner owner;
        owner.window()->show();
        QPointer<FormFileView> first = owner.open(m_dir.filePath(u"b.txt"_qs), 1, 1);
        QPointer<FormFileView> second = owner.open(m_dir.filePath(u"b.txt"_qs), 1, 1);
        QVERIFY(first && second);

        QVERIFY(owner.window()->close());

        // Gone, not hidden: nothing is left to keep the program running.
        QTRY_VERIFY(first.isNull() && second.isNull());
        QCOMPARE(messages.texts, QStringList());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestViewerOwner)
#include "tst_viewer_owner.moc"
