#pragma once

#include <KeywordMode.h>

#include <QString>
#include <QStringList>

// The command line of ktr_bench: [--rows] [--window] [--teardown] ROOT WILDCARD KEYWORD MODE,
// MODE as the program's own command line takes it: t or b, then w or r or nothing.
struct BenchArgs
{
    bool rows = false;
    bool window = false;
    // Destroy the window (or engine) and the application before the process ends.
    bool teardown = false;
    QString root;
    QString wildCard;
    QString keyWord;
    // t: letter case does not count (engine Compare 1); b: it counts (Compare 0).
    bool ignoreCase = false;
    // The letter after t or b: w a whole word, r a regular expression, none a plain text.
    KeywordMode keywordMode = KeywordMode::Plain;

    // false, with a message in error, when the arguments do not fit the form above.
    bool parse(const QStringList &arguments, QString &error);
    static QString usage();
};
