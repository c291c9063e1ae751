/*
 * Parses the benchmark's command line into the fields of BenchArgs and supplies its usage text.
 * Options are first separated from positional arguments, then the four positionals are checked and
 * stored in order. Fields are set along the way, so after a failed parse some may already have
 * changed. The option flags are only ever switched on, so each parse needs a fresh object.
 */
#include "BenchArgs.h"

#include <QFileInfo>

#include <optional>

bool BenchArgs::parse(const QStringList &arguments, QString &error)
{
    QStringList positional;
    bool optionsOver = false;
    // Options may stand anywhere before "--", even between positionals. After it everything is
    // positional, so -- /src *.c --rows b takes --rows as the keyword. An argument with a single
    // dash, such as -x, is positional too.
    for (const QString &arg : arguments) {
        if (!optionsOver && arg == QLatin1String("--rows"))
            rows = true;
        else if (!optionsOver && arg == QLatin1String("--window"))
            window = true;
        else if (!optionsOver && arg == QLatin1String("--teardown"))
            teardown = true;
        else if (!optionsOver && arg == QLatin1String("--"))
            optionsOver = true;
        else if (!optionsOver && arg.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        } else
            positional << arg;
    }
    // This check has to precede the indexing of positional below.
    if (positional.size() != 4) {
        error = QStringLiteral("expected 4 arguments, got %1").arg(positional.size());
        return false;
    }
    // The search window takes only absolute roots; both modes get the same one, so their rows
    // compare equal.
    root = positional[0];
    // A relative root is resolved against the current directory: src in /home/me becomes
    // /home/me/src.
    if (QFileInfo(root).isRelative())
        root = QFileInfo(root).absoluteFilePath();
    wildCard = positional[1];
    keyWord = positional[2];
    const std::optional<ModeLetters> letters = modeLettersOf(positional[3]);
    // An unknown mode is an error here, whereas FormParent::Form_Load ignores it and keeps the
    // window's defaults.
    if (!letters) {
        error = QStringLiteral("the mode must be t or b, optionally followed by w or r, not '%1'").arg(positional[3]);
        return false;
    }
    ignoreCase = letters->ignoreCase;
    keywordMode = letters->mode;
    return true;
}

QString BenchArgs::usage()
{
    return QStringLiteral(
        "usage: ktr_bench [--rows] [--window] [--teardown] ROOT WILDCARD KEYWORD MODE\n"
        "  MODE: t or b, optionally followed by w or r, in either case (tw, B, br, ...)\n"
        "  t: letter case does not count; b: letter case counts\n"
        "  w: KEYWORD is a whole word; r: KEYWORD is a regular expression; neither: plain text\n"
        "  --rows      print every occurrence: path TAB row text\n"
        "  --window    search through a search window (offscreen), also print maxgap_ms\n"
        "  --teardown  destroy the window and the application before ending (by default the\n"
        "              process ends at once when the figures are out, as ripgrep does)\n"
        "Last line on stderr: entries=N files=N hits=N seconds=S (entries=-1: not counted)\n");
}
