// The program's icon (icon 130): the main window's big and small icon, the icon of every
// window it owns and the picture of the About box.
#pragma once

#include <QIcon>

QIcon ProgramIcon();
