#pragma once

#include <QIcon>

// The program's icon, shared by all its windows: a magnifying glass over lines of text, the
// same picture as the installed launcher's icon, built into the program at the sizes window
// managers ask for.
QIcon AppIcon();
