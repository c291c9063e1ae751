#pragma once

#include "BenchCounts.h"

struct BenchArgs;
class RowWriter;

// One search through a real search window (FormMain, shown offscreen), as a user starts it:
// the inputs set, then Run(true). Rows are read back from the window's result list.
BenchCounts runWindowSearch(const BenchArgs &args, RowWriter *rows);
