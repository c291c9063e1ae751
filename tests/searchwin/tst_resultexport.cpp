/*
 * Exports search rows through ResultExport and checks what ends up on disk and what the copy
 * functions return. Rows are first put into a ResultRows, by fill for hand-written cases and by
 * fillMany for bulk ones, then exported under a file name whose extension picks the format. The
 * success tests compare the content with bytes spelled out by hand or rebuilt from the rows. The
 * failure tests set up a fault, call the export, and compare the error text, the earlier file and
 * the folder's entries with those from before. Faults that need mounts, permission bits or process
 * limits are built on Unix only.
 */
#include "ResultExport.h"
#include "ResultRows.h"

#include "FaultFiles.h"
#ifdef Q_OS_UNIX
#include "NobodyRunner.h"
#include "ReadOnlyMount.h"
#include "TmpfsMount.h"
#endif

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

namespace {

// One row as a test case writes it. The exports show selY plus one as the line and selX unchanged
// as the column, so {9, 3, ...} comes out as 10:3.
struct GivenRow
{
    int selY; // 0-based, as the search reports it
    int selX;
    QString line;
    QString path;
};
using GivenRows = QList<GivenRow>;

// Appends in the given order, so the position in the list is also the row's index in rows; the
// index lists given to copyText rely on this.
void fill(ResultRows &rows, const GivenRows &given)
{
    for (const GivenRow &row : given)
        rows.append(row.selY, row.selX, row.line, row.path);
}

QString withUnits(std::initializer_list<char16_t> units)
{
    QString text;
    for (const char16_t unit : units)
        text += QChar(unit);
    return text;
}

// A reason that names the file: %1 is its path.
QString withPath(QString reason, const QString &path)
{
    // The parameter is a copy, as replace changes the string in place. A reason without %1 comes
    // back unchanged, which lets one column hold both kinds; arg() would print a warning for
    // those.
    return reason.replace(QLatin1String("%1"), path);
}

// Every CSV file begins with this, even one without rows. It also adds one CRLF to the count when
// rows are counted by their line ends.
const QByteArray csvHeader("path,line,column,text\r\n");

// Rows enough for several of the export's write chunks, the path and text varying.
void fillMany(ResultRows &rows, int count)
{
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/src/dir%1/file%2.c").arg(i / 1000).arg(i / 7);
        rows.append(i, 1 + i % 40,
                    QStringLiteral("\tint value_%1 = \"%2\"; // \u00fc\u65e5 \\ %3").arg(i).arg(i * 7).arg(QChar(i % 32)),
                    path);
    }
}

} // namespace

// Lets lists of this type travel through QTest columns and QFETCH. The macro specialises a Qt
// template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(GivenRow)

class tst_ResultExport : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot named with _data first, then the slot of the same name without it once
    // for each row of the table.
    void exportedBytes_data();
    void exportedBytes();
    void formatFromFileName_data();
    void formatFromFileName();
    void manyRowsComeOutWhole();
    void copyOfSelectedRows();
    void failedExportLeavesFileAsItWas_data();
    void failedExportLeavesFileAsItWas();
    void refusedWithoutWritePermission_data();
    void refusedWithoutWritePermission();
    void fileSizeLimitStopsTheExport();
};

void tst_ResultExport::exportedBytes_data()
{
    QTest::addColumn<GivenRows>("rows");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("expected");

    // Each case in the three formats: the text file, CSV (its extension in capitals, which
    // count the same) and JSON lines.
    const auto add = [](const char *name, const GivenRows &rows, const QByteArray &text, const QByteArray &csv,
                        const QByteArray &json) {
        // The three names differ in extension only, and that alone selects the format. The row
        // name is built from the case and the format, so a failure tells both.
        QTest::addRow("%s, text", name) << rows << QStringLiteral("rows.txt") << text;
        // The header is added here, so the csv argument of a case holds its rows alone.
        QTest::addRow("%s, csv", name) << rows << QStringLiteral("rows.CSV") << csvHeader + csv;
        QTest::addRow("%s, json lines", name) << rows << QStringLiteral("rows.JsonL") << json;
    };

    // With no rows the text and JSON files are empty, while the CSV file still has its header.
    add("no rows", {}, "", "", "");
    // The first line, 0 in the row, is written as 1, and column 2 stays 2. A tab goes out as it is
    // in text and CSV, where it is no reason for quotes, and as \t in JSON.
    add("a tab", {{0, 2, QStringLiteral("\tint a;"), QStringLiteral("/r/a.c")}},
        "/r/a.c:1:2:\tint a;\n",
        "/r/a.c,1,2,\tint a;\r\n",
        R"({"path":"/r/a.c","line":1,"column":2,"text":"\tint a;"})" "\n");
    // In CSV a quote is doubled and the whole field enclosed, so /r/"q".c becomes "/r/""q"".c".
    // The numbers stay bare.
    add("quotes", {{9, 3, QStringLiteral("s = \"int\";"), QStringLiteral("/r/\"q\".c")}},
        "/r/\"q\".c:10:3:s = \"int\";\n",
        R"("/r/""q"".c",10,3,"s = ""int"";")" "\r\n",
        R"({"path":"/r/\"q\".c","line":10,"column":3,"text":"s = \"int\";"})" "\n");
    // The raw strings take the delimiter x because the data itself has a closing parenthesis
    // followed by a quote, which would end a plain raw string early.
    add("commas in path and text", {{4, 7, QStringLiteral("f(a, int b)"), QStringLiteral("/r/x,y.c")}},
        "/r/x,y.c:5:7:f(a, int b)\n",
        R"x("/r/x,y.c",5,7,"f(a, int b)")x" "\r\n",
        R"x({"path":"/r/x,y.c","line":5,"column":7,"text":"f(a, int b)"})x" "\n");
    // One line beyond Latin-1 (stored as UTF-16, a pair for the emoji), one within it (stored a
    // byte a character).
    add("non-ASCII path and text",
        {{0, 1, QStringLiteral("int \u00fc; // \u65e5\u672c \U0001F600"), QStringLiteral("/r/\u65e5\u672c/\u00fc.c")},
         {2, 5, QStringLiteral("int \u00fc;"), QStringLiteral("/r/\u00fc.c")}},
        "/r/\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xBC.c:1:1:int \xC3\xBC; // \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\n"
        "/r/\xC3\xBC.c:3:5:int \xC3\xBC;\n",
        "/r/\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xBC.c,1,1,int \xC3\xBC; // \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\r\n"
        "/r/\xC3\xBC.c,3,5,int \xC3\xBC;\r\n",
        R"({"path":"/r/)" "\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xBC" R"(.c","line":1,"column":1,"text":"int )"
        "\xC3\xBC; // \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80" R"("})" "\n"
        R"({"path":"/r/)" "\xC3\xBC" R"(.c","line":3,"column":5,"text":"int )" "\xC3\xBC" R"(;"})" "\n");
    // The CSV row keeps its last comma, so it still has four fields, and JSON writes an empty
    // string instead of dropping the key.
    add("an empty line text", {{0, 1, QString(), QStringLiteral("/r/e.c")}},
        "/r/e.c:1:1:\n",
        "/r/e.c,1,1,\r\n",
        R"({"path":"/r/e.c","line":1,"column":1,"text":""})" "\n");
    // CSV encloses a text with CR or LF in quotes. The text format writes them raw, so there a
    // single row can spread over several lines.
    add("CR and LF in line texts",
        {{6, 2, QStringLiteral("int\rx"), QStringLiteral("/r/cr.c")}, {7, 1, QStringLiteral("int\n"), QStringLiteral("/r/cr.c")}},
        "/r/cr.c:7:2:int\rx\n/r/cr.c:8:1:int\n\n",
        "/r/cr.c,7,2,\"int\rx\"\r\n/r/cr.c,8,1,\"int\n\"\r\n",
        R"({"path":"/r/cr.c","line":7,"column":2,"text":"int\rx"})" "\n"
        R"({"path":"/r/cr.c","line":8,"column":1,"text":"int\n"})" "\n");
    // UTF-8 cannot hold a lone surrogate: the text formats write U+FFFD, JSON escapes the unit.
    add("lone surrogates",
        {{0, 2, withUnits({u'x', 0xD800, u'i', u'n', u't', 0xDC00}), QStringLiteral("/r/s.c")},
         {1, 1, withUnits({u'i', u'n', u't', 0xDBFF}), QStringLiteral("/r/s.c")},
         {2, 1, withUnits({0xDFFF, 0xD83D}), withUnits({u'/', 0xDE00})}},
        "/r/s.c:1:2:x\xEF\xBF\xBDint\xEF\xBF\xBD\n/r/s.c:2:1:int\xEF\xBF\xBD\n/\xEF\xBF\xBD:3:1:\xEF\xBF\xBD\xEF\xBF\xBD\n",
        "/r/s.c,1,2,x\xEF\xBF\xBDint\xEF\xBF\xBD\r\n/r/s.c,2,1,int\xEF\xBF\xBD\r\n/\xEF\xBF\xBD,3,1,\xEF\xBF\xBD\xEF\xBF\xBD\r\n",
        R"({"path":"/r/s.c","line":1,"column":2,"text":"x\ud800int\udc00"})" "\n"
        R"({"path":"/r/s.c","line":2,"column":1,"text":"int\udbff"})" "\n"
        R"({"path":"/\ude00","line":3,"column":1,"text":"\udfff\ud83d"})" "\n");
    add("control characters and backslashes",
        {{0, 1, QStringLiteral("\\ \x01 \x1f \b \f \x7f int"), QStringLiteral("/r/j\\k.c")}},
        "/r/j\\k.c:1:1:\\ \x01 \x1f \b \f \x7f int\n",
        "/r/j\\k.c,1,1,\\ \x01 \x1f \b \f \x7f int\r\n",
        R"({"path":"/r/j\\k.c","line":1,"column":1,"text":"\\ \u0001 \u001f \b \f )" "\x7f" R"( int"})" "\n");
    // The most each format writes for a character: a JSON escape, a doubled quote, two bytes of
    // Latin-1 beyond ASCII.
    // (stored as UTF-16 for its last character)
    add("a line of control characters", {{0, 1, QString(300, QChar(0x1f)) + QChar(0x65e5), QStringLiteral("/r/c.c")}},
        "/r/c.c:1:1:" + QByteArray(300, '\x1f') + "\xE6\x97\xA5\n",
        "/r/c.c,1,1," + QByteArray(300, '\x1f') + "\xE6\x97\xA5\r\n",
        R"({"path":"/r/c.c","line":1,"column":1,"text":")" + QByteArray("\\u001f").repeated(300) + "\xE6\x97\xA5\"}\n");
    // 300 quotes become 600 bytes in CSV plus the enclosing pair, 602 in all, and 600 bytes
    // between the JSON quotes.
    add("a line of quotes only", {{0, 1, QString(300, QLatin1Char('"')), QStringLiteral("/r/q.c")}},
        "/r/q.c:1:1:" + QByteArray(300, '"') + "\n",
        "/r/q.c,1,1,\"" + QByteArray(600, '"') + "\"\r\n",
        R"({"path":"/r/q.c","line":1,"column":1,"text":")" + QByteArray("\\\"").repeated(300) + "\"}\n");
    // Each 0xff is one byte in Latin-1 and the two bytes C3 BF in UTF-8, so 300 characters come
    // out as 600 bytes. Room reckoned by character count would be half of what is needed.
    add("a line of Latin-1 letters beyond ASCII", {{0, 1, QString(300, QChar(0xff)), QStringLiteral("/r/l.c")}},
        "/r/l.c:1:1:" + QByteArray("\xC3\xBF").repeated(300) + "\n",
        "/r/l.c,1,1," + QByteArray("\xC3\xBF").repeated(300) + "\r\n",
        R"({"path":"/r/l.c","line":1,"column":1,"text":")" + QByteArray("\xC3\xBF").repeated(300) + "\"}\n");
    // The line goes from 123455 to 123456, and both numbers are written as bare digits, without
    // group separators.
    add("numbers without padding", {{123455, 1234567, QStringLiteral("int"), QStringLiteral("/r/n.c")}},
        "/r/n.c:123456:1234567:int\n",
        "/r/n.c,123456,1234567,int\r\n",
        R"({"path":"/r/n.c","line":123456,"column":1234567,"text":"int"})" "\n");
    // Rows share stored lines and paths; each row must still get its own (a path met again
    // after another one, two stretches of one long line, equal texts on different lines).
    add("shared lines and paths",
        {{4, 1, QStringLiteral("int a, int b;"), QStringLiteral("/r/f,1.c")},
         {4, 8, QStringLiteral("int a, int b;"), QStringLiteral("/r/f,1.c")},
         {5, 1, QStringLiteral("int a, int b;"), QStringLiteral("/r/f,1.c")},
         {5, 1, QStringLiteral("int a, int b;"), QStringLiteral("/r/g.c")},
         {9, 10, QStringLiteral("first stretch"), QStringLiteral("/r/f,1.c")},
         {9, 90000, QStringLiteral("other stretch"), QStringLiteral("/r/f,1.c")}},
        "/r/f,1.c:5:1:int a, int b;\n/r/f,1.c:5:8:int a, int b;\n/r/f,1.c:6:1:int a, int b;\n"
        "/r/g.c:6:1:int a, int b;\n/r/f,1.c:10:10:first stretch\n/r/f,1.c:10:90000:other stretch\n",
        "\"/r/f,1.c\",5,1,\"int a, int b;\"\r\n\"/r/f,1.c\",5,8,\"int a, int b;\"\r\n"
        "\"/r/f,1.c\",6,1,\"int a, int b;\"\r\n/r/g.c,6,1,\"int a, int b;\"\r\n"
        "\"/r/f,1.c\",10,10,first stretch\r\n\"/r/f,1.c\",10,90000,other stretch\r\n",
        R"({"path":"/r/f,1.c","line":5,"column":1,"text":"int a, int b;"})" "\n"
        R"({"path":"/r/f,1.c","line":5,"column":8,"text":"int a, int b;"})" "\n"
        R"({"path":"/r/f,1.c","line":6,"column":1,"text":"int a, int b;"})" "\n"
        R"({"path":"/r/g.c","line":6,"column":1,"text":"int a, int b;"})" "\n"
        R"({"path":"/r/f,1.c","line":10,"column":10,"text":"first stretch"})" "\n"
        R"({"path":"/r/f,1.c","line":10,"column":90000,"text":"other stretch"})" "\n");
}

void tst_ResultExport::exportedBytes()
{
    QFETCH(GivenRows, rows);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, expected);

    ResultRows stored;
    fill(stored, rows);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(fileName);
    // An earlier, longer file of that name is replaced whole.
    QVERIFY(FaultFiles::putFile(path, QByteArray(4096, 'o')));
    // The check of the outcome comes before that of the content, so a failed export shows its
    // reason and not just a difference in bytes.
    const ResultExport::Outcome outcome = ResultExport::exportToFile(stored, path);
    QVERIFY2(outcome.ok(), qPrintable(outcome.reason));
    QCOMPARE(FaultFiles::contentOf(path), expected);
    // The target has to be the only entry. A temporary file left behind would show up here, even a
    // hidden one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{fileName});
}

void tst_ResultExport::formatFromFileName_data()
{
    // No file is created for these names: the format follows from the name alone.
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<ResultFormat>("format");

    QTest::newRow("csv") << "/out/hits.csv" << ResultFormat::Csv;
    QTest::newRow("CSV in capitals") << "/out/HITS.CSV" << ResultFormat::Csv;
    QTest::newRow("jsonl") << "/out/hits.jsonl" << ResultFormat::JsonLines;
    QTest::newRow("jsonl mixed case") << "/out/hits.jSoNl" << ResultFormat::JsonLines;
    QTest::newRow("txt") << "/out/hits.txt" << ResultFormat::Text;
    QTest::newRow("no extension") << "/out/hits" << ResultFormat::Text;
    // Only the full extension jsonl selects JSON lines; anything else but csv falls back to text.
    QTest::newRow("json is not json lines") << "/out/hits.json" << ResultFormat::Text;
    QTest::newRow("only the last extension counts") << "/out/hits.csv.txt" << ResultFormat::Text;
    QTest::newRow("csv as the last of two") << "/out/hits.txt.csv" << ResultFormat::Csv;
    // The dot belongs to the folder, so the file name hits has no extension.
    QTest::newRow("a folder's extension does not count") << "/out/x.csv/hits" << ResultFormat::Text;
    // What follows the last dot is empty here, so the csv before it does not count.
    QTest::newRow("ends in a dot") << "/out/hits.csv." << ResultFormat::Text;
}

void tst_ResultExport::formatFromFileName()
{
    QFETCH(QString, fileName);
    QFETCH(ResultFormat, format);
    QCOMPARE(ResultExport::formatForFile(fileName), format);
}

// An export of several write chunks is complete and in order: every JSON line parses back to
// its row, and the text file holds each row's line.
void tst_ResultExport::manyRowsComeOutWhole()
{
    ResultRows rows;
    const int count = 40000;
    fillMany(rows, count);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    const QString jsonPath = dir.filePath(QStringLiteral("rows.jsonl"));
    QVERIFY(ResultExport::exportToFile(rows, jsonPath).ok());
    // Splitting at LF is sound for JSON lines, because an LF within a text, as in row 10, is
    // written as \n in escaped form.
    const QList<QByteArray> jsonLines = FaultFiles::contentOf(jsonPath).split('\n');
    // Each row ends in LF, so the split leaves one empty piece after the last: 40000 rows give
    // 40001 pieces. A last row cut short would make that piece non-empty or missing.
    QCOMPARE(jsonLines.size(), count + 1);
    QVERIFY(jsonLines.back().isEmpty());
    for (int i = 0; i < count; ++i) {
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(jsonLines[i], &error).object();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(QStringLiteral("line %1: %2").arg(i).arg(error.errorString())));
        QCOMPARE(object.value(QLatin1String("path")).toString(), rows.path(i));
        QCOMPARE(object.value(QLatin1String("line")).toInteger(), qint64(i) + 1);
        QCOMPARE(object.value(QLatin1String("column")).toInteger(), qint64(1 + i % 40));
        QCOMPARE(object.value(QLatin1String("text")).toString(), rows.lineText(i));
        // With the four keys checked above, this shows that the object holds nothing else.
        QCOMPARE(object.size(), 4);
    }

    // The text file, checked whole: line texts here hold CR and LF themselves.
    const QString textPath = dir.filePath(QStringLiteral("rows.txt"));
    QVERIFY(ResultExport::exportToFile(rows, textPath).ok());
    QString expected;
    // The expected file is put together from the stored rows, in the form path:line:column:text.
    // The text goes in last, so nothing in it could be taken for a place marker.
    for (int i = 0; i < count; ++i)
        expected += QStringLiteral("%1:%2:%3:%4\n").arg(rows.path(i)).arg(i + 1).arg(1 + i % 40).arg(rows.lineText(i));
    QCOMPARE(FaultFiles::contentOf(textPath), expected.toUtf8());
}

// The selected rows, given in the order of selecting, copied in row order, each once; a lone
// surrogate stays in the copied text as the row holds it.
void tst_ResultExport::copyOfSelectedRows()
{
    ResultRows rows;
    const QString lone = withUnits({u'a', 0xD800, u'b'});
    // Rows 0 and 1 differ in their column alone, so a copy that mixed them up would show. Row 4
    // has no text.
    fill(rows, {{0, 1, QStringLiteral("int a;"), QStringLiteral("/r/a.c")},
                {0, 5, QStringLiteral("int a;"), QStringLiteral("/r/a.c")},
                {11, 3, QStringLiteral("\t\"int\", \u65e5"), QStringLiteral("/r/\u00fc/b.c")},
                {99, 7, lone, QStringLiteral("/r/c.c")},
                {4, 1, QString(), QStringLiteral("/r/d.c")}});

    // The selection 3, 0, 2, 0 is copied as rows 0, 2, 3, the second 0 being dropped. Lines are
    // joined by LF with none after the last, unlike the exported text file, which ends in one.
    QCOMPARE(ResultExport::copyText(rows, {3, 0, 2, 0}),
             QStringLiteral("/r/a.c:1:1:int a;\n/r/\u00fc/b.c:12:3:\t\"int\", \u65e5\n/r/c.c:100:7:") + lone);
    // Row 1 comes first though it was selected last. Row 4 keeps its position and the colon after
    // it, with nothing behind.
    QCOMPARE(ResultExport::copyText(rows, {4, 1}), QStringLiteral("/r/a.c:1:5:int a;\n/r/d.c:5:1:"));
    QCOMPARE(ResultExport::copyText(rows, {4}), QStringLiteral("/r/d.c:5:1:"));
    // An empty selection gives an empty string.
    QCOMPARE(ResultExport::copyText(rows, {}), QString());
    QCOMPARE(ResultExport::copyPath(rows, 2), QStringLiteral("/r/\u00fc/b.c"));
    QCOMPARE(ResultExport::copyPath(rows, 3), QStringLiteral("/r/c.c"));
}

namespace {

// What stands in the way of the export: the target's folder does not exist, a regular file has its
// place, it is mounted read-only, or its file system is too small for the rows.
enum class Fault { MissingFolder, FolderIsAFile, ReadOnlyMount, FullFileSystem };

} // namespace

Q_DECLARE_METATYPE(Fault)

void tst_ResultExport::failedExportLeavesFileAsItWas_data()
{
    // rowCount matters for the full file system, where it decides when the space runs out; the
    // other faults need only a few rows.
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<QString>("reason"); // %1: the file's path

    QTest::newRow("missing folder") << Fault::MissingFolder << 10 << "No such file or directory";
    QTest::newRow("the folder is a file") << Fault::FolderIsAFile << 10 << "Not a directory";
    QTest::newRow("read-only mount") << Fault::ReadOnlyMount << 10 << "Existing file %1 is not writable";
    // The export writes in chunks: the disk fills while they are written, or with the last.
    QTest::newRow("disk full during the export") << Fault::FullFileSystem << 40000 << "No space left on device";
    QTest::newRow("disk full at the last bytes") << Fault::FullFileSystem << 2000 << "No space left on device";
}

void tst_ResultExport::failedExportLeavesFileAsItWas()
{
    QFETCH(Fault, fault);
    QFETCH(int, rowCount);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkdir(folder));
    QString target = folder + QStringLiteral("/rows.csv");
    const QByteArray original("the earlier export\n");
#ifdef Q_OS_UNIX
    // Declared after dir and therefore destroyed before it, so that the mounts go first when a
    // failed check or a skip returns early, and the temporary folder can then be removed.
    std::unique_ptr<TmpfsMount> tmpfs;
    std::unique_ptr<ReadOnlyMount> readOnly;
#endif
    switch (fault) {
    case Fault::MissingFolder:
        target = dir.filePath(QStringLiteral("missing/rows.csv"));
        break;
    case Fault::FolderIsAFile:
        QVERIFY(FaultFiles::putFile(dir.filePath(QStringLiteral("file")), original));
        target = dir.filePath(QStringLiteral("file/rows.csv"));
        break;
    case Fault::ReadOnlyMount:
    case Fault::FullFileSystem:
#ifdef Q_OS_UNIX
        if (fault == Fault::FullFileSystem) {
            // The mount has to come before the earlier file is written, since it covers whatever
            // the folder held. Its 64 KiB hold that small file but not the exported rows.
            tmpfs = std::make_unique<TmpfsMount>(folder, 64 * 1024);
            if (!tmpfs->ok())
                QSKIP(qPrintable(tmpfs->why()));
        }
        QVERIFY(FaultFiles::putFile(target, original));
        // Made read-only after the earlier file is in place, as that file could not be written any
        // more.
        if (fault == Fault::ReadOnlyMount) {
            readOnly = std::make_unique<ReadOnlyMount>(folder);
            if (!readOnly->ok())
                QSKIP(qPrintable(readOnly->why()));
        }
        break;
#else
        QSKIP("mounts are made on POSIX systems only");
#endif
    }

    ResultRows rows;
    fillMany(rows, rowCount);
    // For the missing folder and the file in a folder's place this is the empty folder out, which
    // the export should not touch.
    const QList<QByteArray> entriesBefore = FaultFiles::entryNames(folder);
    const ResultExport::Outcome outcome = ResultExport::exportToFile(rows, target);
    QVERIFY(!outcome.ok());
    // The system's words: those of Linux here.
    const QString expectedReason = withPath(reason, target);
#ifdef Q_OS_LINUX
    QCOMPARE(outcome.reason, expectedReason);
#endif
    QVERIFY(!outcome.reason.isEmpty());
    // The same names before and after mean that the failed export left no partial file behind.
    QCOMPARE(FaultFiles::entryNames(folder), entriesBefore);
    // Here the content to protect is that of the file standing where the folder should be. A
    // missing folder has no earlier content to compare.
    if (fault == Fault::FolderIsAFile)
        QCOMPARE(FaultFiles::contentOf(dir.filePath(QStringLiteral("file"))), original);
    else if (fault != Fault::MissingFolder)
        QCOMPARE(FaultFiles::contentOf(target), original);

#ifdef Q_OS_UNIX
    // The same rows fit once the fault is gone.
    readOnly.reset();
    if (tmpfs) {
        // The earlier file was on the file system just dropped, so it is written again into the
        // plain folder and the next export once more has something to replace.
        tmpfs.reset();
        QVERIFY(FaultFiles::putFile(target, original));
    }
    if (fault == Fault::ReadOnlyMount || fault == Fault::FullFileSystem) {
        QVERIFY(ResultExport::exportToFile(rows, target).ok());
        // One CRLF for the header and one for each row, so 10 rows give 11. The CR or LF that ends
        // some texts adds none, because the closing quote stands between it and the row's own
        // CRLF.
        QCOMPARE(FaultFiles::contentOf(target).count("\r\n"), rowCount + 1);
    }
#endif
}

// A folder or file the user may not write: the export is refused, with the reason, and what
// was there stays as it was. Root writes anywhere, so as root the export runs as the user nobody.
void tst_ResultExport::refusedWithoutWritePermission_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode"); // 0: no file there before
    QTest::addColumn<QString>("reason"); // %1: the file's path

    // Mode 0555 lets the folder be read and entered, but no entry can be made in it.
    QTest::newRow("read-only folder, new file") << 0555 << 0 << "Permission denied";
    // Written in place it would not be whole at every moment: refused as well.
    QTest::newRow("read-only folder, writable file") << 0555 << 0666 << "Permission denied";
    // The folder's mode alone would allow a new file to be renamed over the old one, so this case
    // shows that the mode of the existing file counts too.
    QTest::newRow("read-only file in a writable folder") << 0777 << 0444 << "Existing file %1 is not writable";
}

void tst_ResultExport::refusedWithoutWritePermission()
{
#ifdef Q_OS_UNIX
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("rows.jsonl"));
    const QByteArray original("{\"earlier\":1}\n");
    QList<QByteArray> entries;
    // The file is created and given its mode while the folder is still writable; the folder's own
    // mode is set last.
    if (fileMode != 0) {
        QVERIFY(FaultFiles::putFile(target, original));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(fileMode)), 0);
        entries.append("rows.jsonl");
    }
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), mode_t(folderMode)), 0);
    ResultRows rows;
    fillMany(rows, 10);
    // Gives its verdict as a number, since it may run in a child process: 0 for a refusal with the
    // expected reason, 1 for an export that went through, 2 for another reason.
    const auto exportRefused = [&] {
        const ResultExport::Outcome outcome = ResultExport::exportToFile(rows, target);
        if (outcome.ok())
            return 1;
        return outcome.reason == withPath(reason, target) ? 0 : 2;
    };
    QString why;
    // Where the user nobody cannot be used, the export runs in this process under the current
    // user.
    const int result = NobodyRunner::available(why) ? NobodyRunner::runInChild(false, {}, exportRefused) : exportRefused();
    // Write permission comes back before the checks that follow, as each of them may return early
    // and the temporary folder could then not be emptied.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QCOMPARE(result, 0);
    QCOMPARE(FaultFiles::entryNames(dir.path()), entries);
    if (fileMode != 0)
        QCOMPARE(FaultFiles::contentOf(target), original);
#else
    QSKIP("permission bits are a POSIX matter");
#endif
}

// A write the file system cuts short (a file size limit; QIODevice reports the first short
// write as no error) must not end in a committed, truncated file.
void tst_ResultExport::fileSizeLimitStopsTheExport()
{
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("rows.txt"));
    const QByteArray original("earlier\n");
    QVERIFY(FaultFiles::putFile(target, original));
    // Rows beyond the limit, yet fewer than one write chunk: the cut falls in the last write.
    ResultRows rows;
    fillMany(rows, 2000);
    // The limit applies to a whole process, so it is set in a child and this one can go on writing
    // files of any size.
    const int result = NobodyRunner::runInChild(true, {}, [&] {
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that the export can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit in bytes. The rows go well beyond it: the last alone takes 68 bytes
        // in the text format, and there are 2000 of them.
        const rlimit limit{100000, 100000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 3;
        const ResultExport::Outcome outcome = ResultExport::exportToFile(rows, target);
        if (outcome.ok())
            return 1;
        // The codes tell the cases apart: 3 for a limit that could not be set, 1 for an export
        // that claims success, 2 for a wrong reason, 0 for the expected one.
        return outcome.reason == QLatin1String("File too large") ? 0 : 2;
    });
    QCOMPARE(result, 0);
    QCOMPARE(FaultFiles::contentOf(target), original);
    // Nothing but the earlier file remains, so the part written up to the limit was removed.
    QCOMPARE(FaultFiles::entryNames(dir.path()), QList<QByteArray>{"rows.txt"});
#else
    QSKIP("file size limits are a POSIX matter");
#endif
}

// Runs the tests with a core application and no GUI, so no display is needed. The include below
// brings in the moc output, required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_ResultExport)
#include "tst_resultexport.moc"
