/*
 * Decides from the first argument whether help or the version is wanted, builds that text and
 * writes it to standard output. InformationFor only returns the text; Print then writes it and
 * turns success or failure into an exit status. Neither needs a QApplication, so both can run
 * before one exists. The write function is chosen per platform and handles the output encoding.
 */
#include "Usage.h"

#include <cstdio>

#ifdef _WIN32
#include <qt_windows.h>

#include <string>
#endif

namespace {

// The newline belongs to the text because write adds none; version numbers 1, 0 and 4 give "ktr
// 1.0.4".
QString versionText()
{
    return QStringLiteral("ktr %1.%2.%3\n")
        .arg(KTR_VERSION_MAJOR)
        .arg(KTR_VERSION_MINOR)
        .arg(KTR_VERSION_PATCH);
}

// The application title replaces %1, and another %1 anywhere in the text would be replaced as
// well. The literal goes through fromUtf8 because it holds Japanese characters. What it says about
// groups and MODE has to agree with FormParent::Form_Load.
QString helpText()
{
    return QString::fromUtf8(
               "Usage: ktr [/q] [ROOT [WILDCARD [KEYWORD [MODE]]]] [ROOT [WILDCARD ...]] ...\n"
               "       ktr --help | --version\n"
               "\n"
               "%1 finds text in files: every line of the files below ROOT whose name matches\n"
               "WILDCARD and that holds KEYWORD, with its line, column and path.\n"
               "\n"
               "Arguments are read in groups of four; each group opens one search window with\n"
               "its boxes filled in (a shorter last group leaves the other boxes empty).\n"
               "Nothing is searched until the search button (検索) is pressed, except with /q.\n"
               "\n"
               "  /q        as the very first argument: open only the first group's window and\n"
               "            run its search at once\n"
               "  ROOT      the folder to search, an absolute path (/home/me/src; on Windows\n"
               "            X:\\... or \\\\server\\share)\n"
               "  WILDCARD  the file names to search, matched against the whole name (*.* when\n"
               "            empty): * any run, ? one character, [a-z] a set, [\\na-z] not in the\n"
               "            set, \\c the character c; joined left to right by the operators\n"
               "            ' \\oo ' or, ' \\ao ' and, ' \\an ' and not, ' \\ox ' exclusive or,\n"
               "            ' \\on ', ' \\eo ', ' \\en ', ' \\io ', ' \\in ' (see man ktr)\n"
               "  KEYWORD   the text to find, on one line\n"
               "  MODE      t letter case does not count (the default), b it counts; either may\n"
               "            be followed by w (whole word) or r (a PCRE2 regular expression), in\n"
               "            either letter case: tw, br, TR; any other value is ignored\n"
               "  --help    print this text and exit\n"
               "  --version print the version and exit\n"
               "\n"
               "Examples:\n"
               "  ktr ~/src '*.c' mutex_lock b\n"
               "  ktr /q ~/src '*.cpp \\oo *.h' QString\n"
               "  ktr ~/src '*.c' 'mutex_(un)?lock' br ~/doc '*.md' TODO\n"
               "\n"
               "Environment: Qt's own settings, such as QT_QPA_PLATFORM, QT_SCALE_FACTOR and\n"
               "DISPLAY; arguments are never taken as Qt options.\n"
               "Exit status: 0 when KTR ends (Quit, or its last window closed).\n")
        .arg(QString::fromUtf8(KTR_APP_TITLE));
}

#ifdef _WIN32
// A GUI program has no console of its own: output that is not redirected to a file or a pipe
// goes to the console of the program that started it, when there is one (cmd.exe does not wait
// for a GUI program, so it may come after the next prompt). A console is written in UTF-16, so
// the Japanese names survive any code page.
bool write(const QString &text)
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    // AttachConsole fails when the parent process has no console; the handle then stays unusable,
    // the next test returns false and Print reports 1.
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS))
        out = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
    if (out == nullptr || out == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    DWORD done = 0;
    // GetConsoleMode succeeds only for a console handle, which makes it the test between a console
    // and a file or pipe. WriteConsoleW counts UTF-16 units, so done is compared with the length
    // of the wide string, not with a number of bytes.
    if (GetConsoleMode(out, &mode)) {
        const std::wstring wide = text.toStdWString();
        return WriteConsoleW(out, wide.data(), DWORD(wide.size()), &done, nullptr)
               && done == wide.size();
    }
    // A file or pipe receives UTF-8 bytes, with each line end left as a single newline character.
    // A short write counts as a failure.
    const QByteArray bytes = text.toUtf8();
    return WriteFile(out, bytes.constData(), DWORD(bytes.size()), &done, nullptr)
           && done == DWORD(bytes.size());
}
#else
bool write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // fwrite may do no more than fill the buffer; the flush makes an error such as a full disk
    // show up here, while it can still change the exit status.
    return std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) == size_t(bytes.size())
           && std::fflush(stdout) == 0;
}
#endif

} // namespace

namespace Usage {

std::optional<QString> InformationFor(const QStringList &arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    // The comparison is exact and looks at no later argument: /src --help gives nothing here, and
    // both values go on to the search windows.
    if (arguments.first() == QLatin1String("--help"))
        return helpText();
    if (arguments.first() == QLatin1String("--version"))
        return versionText();
    return std::nullopt;
}

int Print(const QString &text)
{
    return write(text) ? 0 : 1;
}

} // namespace Usage
