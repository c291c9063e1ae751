#pragma once

#include "FormFileView.h"
#include "HitOpening.h"
#include "Messages.h"
#include "ShellOpen.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

// Answers every message box from a script and records what was asked. A question the
// script does not cover is answered No, an information box OK.
class ScriptedMessages
{
public:
    explicit ScriptedMessages(QList<Messages::Answer> answers = {})
        : m_answers(std::move(answers))
    {
        Messages::setAnswerer([this](Messages::Kind kind, const QString &text, const QString &) {
            texts << text;
            kinds << kind;
            if (!m_answers.isEmpty())
                return m_answers.takeFirst();
            return kind == Messages::Kind::Information ? Messages::Answer::Ok : Messages::Answer::No;
        });
    }
    ~ScriptedMessages() { Messages::setAnswerer({}); }
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    void answer(Messages::Answer a) { m_answers << a; }

    QStringList texts;
    QList<Messages::Kind> kinds;

private:
    QList<Messages::Answer> m_answers;
};

// Records ShellOpen calls instead of starting anything.
class RecordedShell
{
public:
    RecordedShell()
    {
        Module1::setShellOpenHandler([this](const QString &file, const QString &parameters) {
            calls << QStringList{file, parameters};
            return 42;
        });
    }
    ~RecordedShell() { Module1::setShellOpenHandler({}); }
    RecordedShell(const RecordedShell &) = delete;
    RecordedShell &operator=(const RecordedShell &) = delete;

    QList<QStringList> calls;
};

inline bool putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// What the viewer asks about a file too large for it, and the ShellOpen call a Yes makes: on
// Windows WordPad with the path quoted (write.exe: no WordPad at the old fixed path here),
// elsewhere the desktop's default application.
#ifdef _WIN32
inline const QString TooLargeQuestion = QStringLiteral("A file is too large.\r\nDoes it open with WordPad?");
inline QStringList otherProgramCall(const QString &path)
{
    return {QStringLiteral("write.exe"), u'"' + QDir::toNativeSeparators(path) + u'"'};
}
#else
inline const QString TooLargeQuestion =
    QStringLiteral("A file is too large.\r\nDoes it open with the default application?");
inline QStringList otherProgramCall(const QString &path)
{
    return {path, QString()};
}
#endif

// A search window stand-in owning the viewers a test opens; they close and go with it.
class ViewerOwner
{
public:
    ViewerOwner() { m_window->resize(200, 100); }

    QWidget *window() const { return m_window.get(); }

    // Opens the hit as a double-click on a result row does.
    FormFileView *open(const QString &path, int hitPosition, int keyWordLength)
    {
        return ModuleMain::OpenHit(m_window.get(), path, hitPosition, keyWordLength);
    }

private:
    std::unique_ptr<QWidget> m_window = std::make_unique<QWidget>();
};

// The path of a file with the given bytes, written into dir under name (the test ends if it
// cannot be written).
inline QString writtenFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    if (!putFile(path, bytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// A shown viewer of a file with the given bytes, written into dir under name; the caller's own.
inline std::unique_ptr<FormFileView> shownViewer(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = writtenFile(dir, name, bytes);
    auto view = std::make_unique<FormFileView>();
    view->setAttribute(Qt::WA_DeleteOnClose, false);
    view->setPath(path);
    view->show();
    return view;
}
