#pragma once

#include <QString>
#include <QStringList>

// The command line of ktr_bench: [--rows] [--window] [--teardown] ROOT WILDCARD KEYWORD t|b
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

    // false, with a message in error, when the arguments do not fit the form above.
    bool parse(const QStringList &arguments, QString &error);
    static QString usage();
};
