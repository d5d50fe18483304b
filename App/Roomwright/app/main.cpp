// Roomwright, the space editor.
#include <QApplication>

#include "CRoomwrightApp.h"
#include "ComEngine.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    InstallEditorMessageBoxHost();
    InstallEditorClipboardHost();
    InstallComEngineFactory();
    CRoomwrightApp theApp;
    return theApp.InitInstance() ? 1 : 0;
}
