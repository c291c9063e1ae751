#pragma once

class ClassKTR;

// One Run of the engine with the walk, the reads and the scans ahead on worker threads.
class LookAheadRun
{
public:
    explicit LookAheadRun(ClassKTR &engine);
    int run();

private:
    ClassKTR &m_engine;
};
