#pragma once

#include <QIcon>

namespace zorvan::ui {

// The program's icon, in the sizes drawn for it.
QIcon ProgramIcon();

// Start-up, the message loop and shut-down of the window program. The files and folders named on
// its command line are opened as a drop on the window opens them.
int RunZorvan(int argc, char** argv);

// Qt's own texts (standard buttons, the colour and font dialogs) in Russian, like the rest of the
// program, whatever the system's language. False when the translation is not installed.
bool InstallQtTranslations();

}  // namespace zorvan::ui
