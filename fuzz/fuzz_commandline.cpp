/*
 * Builds the fuzz target for the command-line splitting and joining check.
 */
#include "FuzzTarget.h"

KTR_FUZZ_TARGET(FuzzChecks::commandLine)
