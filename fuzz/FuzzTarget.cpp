#include "FuzzTarget.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

// The engine lets pending messages run and may post between threads: give it an
// application object, as the program has.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}

namespace FuzzTarget {

int run(FuzzChecks::Check check, const std::uint8_t *data, std::size_t size)
{
    QString why;
    if (!check(data, size, why)) {
        std::fprintf(stderr, "KTR property broken: %s\n", why.toLocal8Bit().constData());
        std::abort();
    }
    return 0;
}

} // namespace FuzzTarget
