#include "LookAheadRun.h"

#include "ClassKTR.h"
#include "CFile.h"

LookAheadRun::LookAheadRun(ClassKTR &engine)
    : m_engine(engine)
{
}

int LookAheadRun::run()
{
    return m_engine.CF_D->Run();
}
