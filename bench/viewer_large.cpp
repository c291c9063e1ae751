// ktr_viewer_bench: opens a large file's late hit in a real viewer, as a double-click on a
// result row does, and measures what a user waits for: the open until the hit is drawn, paging
// and selecting by keys (each step until it is drawn), a selection of the whole text, a save,
// and the process's memory against the size of the text.
//
//   ktr_viewer_bench [MEGABYTES] [FILE]
//
// Without FILE it writes a text of MEGABYTES (50) of 80-character lines with one hit in its
// last twentieth to a temporary folder. KTR_VIEWER_LIMIT is set to 0 unless it is set already.

#include "FileTextEdit.h"
#include "FormFileView.h"
#include "HitOpening.h"
#include "Messages.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

// The resident and the peak resident memory in MiB (Linux; 0 elsewhere).
std::pair<double, double> memoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    double rss = 0, peak = 0;
    if (!status.open(QIODevice::ReadOnly))
        return {0, 0};
    for (const QByteArray &line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 2 && fields[0] == "VmRSS:")
            rss = fields[1].toDouble() / 1024;
        if (fields.size() >= 2 && fields[0] == "VmHWM:")
            peak = fields[1].toDouble() / 1024;
    }
    return {rss, peak};
}

// Runs the event loop until widget has painted (a repaint forced), milliseconds since clock.
double untilPainted(QWidget *widget, const QElapsedTimer &clock)
{
    widget->repaint();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

struct Steps
{
    double worst = 0;
    double total = 0;
    int count = 0;
    void add(double ms)
    {
        worst = std::max(worst, ms);
        total += ms;
        ++count;
    }
    void print(const char *what) const
    {
        std::printf("%-34s mean %8.2f ms   worst %8.2f ms   (%d steps)\n", what, total / count, worst, count);
    }
};

Steps keySteps(FileTextEdit *edit, Qt::Key key, Qt::KeyboardModifiers modifiers, int count)
{
    Steps steps;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer clock;
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers);
        QCoreApplication::sendEvent(edit, &press);
        QCoreApplication::sendEvent(edit, &release);
        steps.add(untilPainted(edit->viewport(), clock));
    }
    return steps;
}

QString writeCorpus(const QTemporaryDir &dir, int megabytes, qint64 &hitPosition)
{
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    const qint64 size = qint64(megabytes) << 20;
    const qint64 hitAt = size - size / 20;
    QByteArray line(79, 'x');
    qint64 written = 0;
    hitPosition = 0;
    for (int n = 0; written < size; ++n) {
        QByteArray text = QByteArray::number(n) + ' ' + line.left(78 - int(QByteArray::number(n).size())) + '\n';
        if (!hitPosition && written >= hitAt) {
            text = "the KEYWORD late in the file " + text;
            hitPosition = written + 5;
        }
        file.write(text);
        written += text.size();
    }
    return path;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("KTR_VIEWER_LIMIT"))
        qputenv("KTR_VIEWER_LIMIT", "0");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    QTemporaryDir dir;
    qint64 hitPosition = 1;
    QString path = argc > 2 ? QString::fromLocal8Bit(argv[2]) : writeCorpus(dir, megabytes, hitPosition);
    if (argc > 2)
        hitPosition = qMax<qint64>(1, QFile(path).size() - QFile(path).size() / 20);
    // Every question (Save's) is answered Yes, every message recorded on stderr.
    Messages::setAnswerer([](Messages::Kind, const QString &text, const QString &) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return Messages::Answer::Yes;
    });
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    QCoreApplication::processEvents();
    const auto before = memoryMiB();
    const qint64 fileBytes = QFile(path).size();

    QElapsedTimer clock;
    clock.start();
    FormFileView *view = ModuleMain::OpenHit(&owner, path, int(hitPosition), 7);
    if (!view) {
        std::fprintf(stderr, "the viewer refused %s\n", qPrintable(path));
        return 1;
    }
    const double opened = clock.nsecsElapsed() / 1e6;
    FileTextEdit *edit = view->TextMain();
    const double drawn = untilPainted(edit->viewport(), clock);
    const auto afterOpen = memoryMiB();
    const qint64 units = edit->document()->characterCount();
    std::printf("file %s: %.1f MiB, %lld characters, hit at %lld\n", qPrintable(path),
                fileBytes / 1048576.0, units, hitPosition);
    std::printf("%-34s %8.1f ms\n", "open (OpenHit returned)", opened);
    std::printf("%-34s %8.1f ms   selected: \"%s\"\n", "open until the hit is drawn", drawn,
                qPrintable(edit->selectedFileText()));
    std::printf("%-34s %s\n", "status line", qPrintable(view->StatusLine()));

    keySteps(edit, Qt::Key_PageDown, Qt::NoModifier, 40).print("page down");
    keySteps(edit, Qt::Key_PageUp, Qt::NoModifier, 40).print("page up");
    keySteps(edit, Qt::Key_Down, Qt::ShiftModifier, 40).print("select a line more (Shift+Down)");
    keySteps(edit, Qt::Key_PageDown, Qt::ShiftModifier, 20).print("select a page more");
    {
        QElapsedTimer step;
        step.start();
        edit->verticalScrollBar()->setValue(0);
        std::printf("%-34s %8.1f ms\n", "scroll bar to the top", untilPainted(edit->viewport(), step));
        step.restart();
        edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum() / 2);
        std::printf("%-34s %8.1f ms\n", "scroll bar to the middle", untilPainted(edit->viewport(), step));
    }
    keySteps(edit, Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier, 1).print("select to the end (Ctrl+Shift+End)");
    keySteps(edit, Qt::Key_Up, Qt::ShiftModifier, 20).print("a selection to the end, less a line");
    keySteps(edit, Qt::Key_A, Qt::ControlModifier, 1).print("select all (Ctrl+A)");
    keySteps(edit, Qt::Key_Home, Qt::ControlModifier, 1).print("caret to the start (Ctrl+Home)");
    keySteps(edit, Qt::Key_Z, Qt::NoModifier, 20).print("typing");
    {
        QElapsedTimer step;
        step.start();
        view->mnuSave_Click();
        std::printf("%-34s %8.1f ms\n", "save", step.nsecsElapsed() / 1e6);
    }
    const auto end = memoryMiB();
    const double textMiB = units * 2 / 1048576.0;
    std::printf("memory: text %.1f MiB as UTF-16; resident before %.1f, after open %.1f (%.2f x text), "
                "peak until then %.1f (%.2f x text); at the end %.1f, peak %.1f MiB (%.2f x text)\n",
                textMiB, before.first, afterOpen.first, (afterOpen.first - before.first) / textMiB,
                afterOpen.second, (afterOpen.second - before.first) / textMiB,
                end.first, end.second, (end.second - before.first) / textMiB);
    view->close();
    return 0;
}
