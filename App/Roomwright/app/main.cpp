// Roomwright, the space editor.
#include <QApplication>

#include "CRoomwrightApp.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    InstallEditorMessageBoxHost();
    CRoomwrightApp theApp;
    return theApp.InitInstance() ? 1 : 0;
}
