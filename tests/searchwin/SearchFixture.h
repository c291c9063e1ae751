#pragma once

#include "FormMain.h"
#include "Messages.h"

#include <QList>
#include <QString>
#include <QTemporaryDir>

// A real folder tree for searches, and the message boxes answered by script: every box is
// recorded (kind, text, title) and answered OK, or Yes/No as set.
class SearchFixture
{
public:
    struct Message
    {
        Messages::Kind kind;
        QString text;
        QString title;
    };

    SearchFixture();
    ~SearchFixture();
    SearchFixture(const SearchFixture &) = delete;
    SearchFixture &operator=(const SearchFixture &) = delete;

    // The root folder, without a trailing separator, in the platform's own form (on Windows
    // with backslashes, as a root has to be given there).
    QString root() const;
    // root/relativePath in that form, as a search reports it ('/' in relativePath is turned).
    QString path(const QString &relativePath) const;
    // Writes bytes to root/relativePath, making folders; returns path(relativePath).
    QString write(const QString &relativePath, const QByteArray &bytes);
    // `count` files root/many/fNNN.txt, each with `linesPerFile` lines holding the keyword once.
    void writeMany(int count, int linesPerFile, const QByteArray &keyWord);

    QList<Message> messages;
    QStringList texts() const;
    Messages::Answer questionAnswer = Messages::Answer::No;

private:
    QTemporaryDir m_dir;
};

// The window's control of that object name; the test stops when there is none.
template<typename T>
T *control(FormMain &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}
