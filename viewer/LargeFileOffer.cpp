#include "LargeFileOffer.h"

#include "CTextFile.h"
#include "EditorCommand.h"
#include "Messages.h"
#include "ShellOpen.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace LargeFileOffer {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FormFileView", text);
}

QString tooLarge()
{
    return tr("A file is too large.") + QStringLiteral("\r\n");
}

#ifdef _WIN32
QString wordPadProgram()
{
    const QString fixedPath = QStringLiteral("C:\\PROGRA~1\\ACCESS~1\\WORDPAD.EXE");
    return QFileInfo(fixedPath).isFile() ? fixedPath : QStringLiteral("write.exe");
}
#endif

void offerToOtherProgram(const QString &path)
{
#ifdef _WIN32
    // WordPad at its fixed short path where that names a file; today's systems keep it
    // elsewhere, and write.exe in the system folder starts it wherever it is. WordPad reads its
    // parameters as arguments, so a path with spaces goes quoted (unquoted it opens another file).
    if (Messages::ask(tooLarge() + tr("Does it open with WordPad?")))
        Module1::ShellOpen(wordPadProgram(), u'"' + QDir::toNativeSeparators(path) + u'"');
#else
    if (Messages::ask(tooLarge() + tr("Does it open with the default application?")))
        Module1::ShellOpen(path, QString());
#endif
}

// Larger files open in the editor at their start: their text would take more memory than
// the editor itself is likely to.
constexpr qint64 MostBytesToLocate = qint64(512) << 20;

// The hit's line and column, read from the file once more: it was refused unread.
LineColumn hitLocation(const QString &path, int hitPosition)
{
    if (hitPosition <= 1 || QFileInfo(path).size() > MostBytesToLocate)
        return {};
    CTextFile file;
    file.setPath(path);
    QString text;
    if (!file.ReadText(text))
        return {};
    return lineColumnAt(text, hitPosition);
}

} // namespace

LineColumn lineColumnAt(QStringView text, qsizetype position)
{
    const qsizetype end = std::clamp<qsizetype>(position - 1, 0, text.size());
    qsizetype line = 1;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const QChar c = text[i];
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            // A position between CR and LF stays on the line they end.
            if (i + 1 == end)
                break;
            ++i;
        } else if (c != u'\n' && c != u'\r') {
            continue;
        }
        ++line;
        lineStart = i + 1;
    }
    return {int(line), int(std::max<qsizetype>(end - lineStart, 0) + 1)};
}

void offer(const QString &path, int hitPosition)
{
    const EditorCommand editor = EditorCommand::fromEnvironment();
    if (editor.isSet() && Messages::ask(tooLarge() + tr("Does it open in your editor (KTR_EDITOR)?"))) {
        const LineColumn at = hitLocation(path, hitPosition);
        const QString reason = editor.start(QDir::toNativeSeparators(path), at.line, at.column);
        if (!reason.isEmpty())
            Messages::inform(tr("The editor cannot be started.") + QStringLiteral("\r\n") + reason);
        return;
    }
    offerToOtherProgram(path);
}

} // namespace LargeFileOffer
