#pragma once

#include <QString>

#include <functional>

// Modal message boxes without an icon, titled with the application title unless a title is
// given. Tests replace the boxes with a scripted answerer.
namespace Messages {

enum class Answer { Ok, Yes, No, Cancel };
enum class Kind { Information, Question, QuestionWithCancel };

// An OK box.
void inform(const QString &text, const QString &title = QString());
// A Yes/No box with No as the default button; true when the answer is Yes.
bool ask(const QString &text, const QString &title = QString());
// A Yes/No/Cancel box with Cancel as the default button; any answer but Yes or No is Cancel.
Answer askWithCancel(const QString &text, const QString &title = QString());

// Receives every box instead of the screen; returns the answer. An empty function restores
// the real boxes.
using Answerer = std::function<Answer(Kind kind, const QString &text, const QString &title)>;
void setAnswerer(Answerer answerer);

QString applicationTitle();

} // namespace Messages
