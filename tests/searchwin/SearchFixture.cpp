/*
 * Builds a temporary folder tree for search tests and scripts the message boxes for as long as the
 * fixture lives. File names go through path(), so a file is written under the same form of name
 * that a test hands to a search. Boxes land in messages in the order they come, which texts()
 * keeps.
 */
#include "SearchFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

SearchFixture::SearchFixture()
{
    // The lambda holds this, so the destructor has to take it out again before the object is gone.
    Messages::setAnswerer([this](Messages::Kind kind, const QString &text, const QString &title) {
        messages.append(Message{kind, text, title});
        return kind == Messages::Kind::Question ? questionAnswer : Messages::Answer::Ok;
    });
}

SearchFixture::~SearchFixture()
{
    Messages::setAnswerer({});
}

QString SearchFixture::root() const
{
    return QDir::toNativeSeparators(QDir::cleanPath(m_dir.path()));
}

QString SearchFixture::path(const QString &relativePath) const
{
    return root() + QDir::separator() + QDir::toNativeSeparators(relativePath);
}

QString SearchFixture::write(const QString &relativePath, const QByteArray &bytes)
{
    const QString path = this->path(relativePath);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture file %s", qPrintable(path));
    return path;
}

void SearchFixture::writeMany(int count, int linesPerFile, const QByteArray &keyWord)
{
    for (int f = 0; f < count; ++f) {
        QByteArray text;
        for (int line = 0; line < linesPerFile; ++line)
            text += "line " + QByteArray::number(line) + " " + keyWord + "\n";
        // The number is padded to three digits: f = 7 gives many/f007.txt.
        write(QStringLiteral("many/f%1.txt").arg(f, 3, 10, QLatin1Char('0')), text);
    }
}

QStringList SearchFixture::texts() const
{
    QStringList all;
    for (const Message &message : messages)
        all << message.text;
    return all;
}
