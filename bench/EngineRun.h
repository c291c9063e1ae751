#pragma once

#include "BenchCounts.h"

struct BenchArgs;
class RowWriter;

// One search through a ClassKTR on the calling thread, counting its events; rows go to the
// writer when one is given.
BenchCounts runEngineSearch(const BenchArgs &args, RowWriter *rows);
