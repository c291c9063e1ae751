#pragma once

#include <QIcon>

// The program's icon, shared by all its windows: a magnifying glass over lines of text,
// drawn at the sizes window managers ask for, so no image file needs installing.
QIcon AppIcon();
