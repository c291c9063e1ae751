#include "WholeWordMatcher.h"
