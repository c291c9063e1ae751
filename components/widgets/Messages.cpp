/*
 * Shows modal message boxes and turns the button pressed into an Answer. inform, ask and
 * askWithCancel all go through show(), which passes the box to the installed answerer if there is
 * one and builds a QMessageBox otherwise. The answerer is a single process-wide slot without a
 * lock, and the boxes are widgets, so the calls belong on the GUI thread.
 */
#include "Messages.h"

#include <QApplication>
#include <QMessageBox>

namespace Messages {

namespace {

Answerer &answerer()
{
    static Answerer instance;
    return instance;
}

Answer show(Kind kind, const QString &text, const QString &title)
{
    const QString caption = title.isEmpty() ? applicationTitle() : title;
    if (answerer())
        return answerer()(kind, text, caption);

    // The active window becomes the parent, which keeps the box above it; without an active window
    // the parent is null.
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, QApplication::activeWindow());
    if (kind == Kind::Question) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::No);
        // Escape and closing the box count as No, so only a deliberate Yes confirms.
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    if (kind == Kind::QuestionWithCancel) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        const int button = box.exec();
        return button == QMessageBox::Yes ? Answer::Yes
            : button == QMessageBox::No   ? Answer::No
                                          : Answer::Cancel;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::Ok;
}

} // namespace

void inform(const QString &text, const QString &title)
{
    show(Kind::Information, text, title);
}

bool ask(const QString &text, const QString &title)
{
    return show(Kind::Question, text, title) == Answer::Yes;
}

Answer askWithCancel(const QString &text, const QString &title)
{
    const Answer answer = show(Kind::QuestionWithCancel, text, title);
    // An answerer can return Ok here, which this box has no button for; it becomes Cancel.
    return answer == Answer::Yes || answer == Answer::No ? answer : Answer::Cancel;
}

void setAnswerer(Answerer replacement)
{
    answerer() = std::move(replacement);
}

QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("KTR") : name;
}

} // namespace Messages
