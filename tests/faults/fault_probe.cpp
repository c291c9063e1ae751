// A helper the fault tests start in a child process, as the user nobody, where permission
// bits hold (root ignores them). Prints what happened, one line per fact, tab-separated.
//
//   fault_probe walk ROOT WILDCARD KEYWORD LOOKAHEAD [LOCK_FOLDER]
//       a search; on the first occurrence LOCK_FOLDER is made unreadable (chmod 000)
//       HIT <path> <line> <column> <position>    per occurrence
//       END <result>                               at the end
//   fault_probe save PATH TEXT
//       READ <0|1>, then WRITE <Written|Unencodable|Failed>

#include "SearchRecorder.h"

#include <CTextFile.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <sys/stat.h>

namespace {

int walk(const QStringList &args)
{
    SearchRecorder recorder;
    recorder.setLookAhead(args.value(4) == u"1");
    const QString lock = args.value(5);
    bool locked = false;
    recorder.onHit = [&](const SearchRecorder::Hit &) {
        if (!lock.isEmpty() && !locked) {
            locked = true;
            ::chmod(QFile::encodeName(lock).constData(), 0);
        }
    };
    const int result = recorder.run(args[1], args[2], args[3]);
    QTextStream out(stdout);
    for (const SearchRecorder::Hit &hit : recorder.hits)
        out << "HIT\t" << hit.path << '\t' << hit.selY << '\t' << hit.selX << '\t' << hit.position << '\n';
    out << "END\t" << result << '\t' << recorder.ends << '\n';
    return 0;
}

int save(const QStringList &args)
{
    CTextFile file;
    file.setPath(args[1]);
    QString text;
    const bool read = file.ReadText(text);
    const CTextFile::WriteStatus status = file.write(args[2], file.format());
    QTextStream out(stdout);
    out << "READ\t" << (read ? 1 : 0) << '\n';
    out << "WRITE\t"
        << (status == CTextFile::WriteStatus::Written       ? "Written"
            : status == CTextFile::WriteStatus::Unencodable ? "Unencodable"
                                                            : "Failed")
        << '\n';
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"walk" && args.size() >= 5)
        return walk(args);
    if (args.value(0) == u"save" && args.size() == 3)
        return save(args);
    QTextStream(stderr) << "usage: fault_probe walk ROOT WILDCARD KEYWORD LOOKAHEAD [LOCK] | save PATH TEXT\n";
    return 2;
}
