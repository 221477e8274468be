#pragma once

#include <QIcon>

namespace zorvan::ui {

// The program's icon, in the sizes drawn for it.
QIcon ProgramIcon();

// Start-up, the message loop and shut-down of the window program. It takes no command-line
// options of its own.
int RunZorvan(int argc, char** argv);

}  // namespace zorvan::ui
