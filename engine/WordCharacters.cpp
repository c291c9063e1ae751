#include "WordCharacters.h"
