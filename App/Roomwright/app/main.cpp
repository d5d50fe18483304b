// Roomwright, the space editor.
#include <QApplication>

#include "CRoomwrightApp.h"
#include "ComEngine.h"
#include "ProgramIcon.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon()); // message boxes and windows without an owner
    InstallEditorMessageBoxHost();
    InstallEditorClipboardHost();
    InstallComEngineFactory();
    CRoomwrightApp theApp;
    return theApp.InitInstance() ? 1 : 0;
}
