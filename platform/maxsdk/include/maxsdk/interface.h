// The host's interface as an exporter sees it: selection, scene root, animation range and the
// progress display.
#pragma once

#include <maxsdk/maxtypes.h>

class INode;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

class Interface {
public:
    virtual ~Interface() = default;
    virtual int GetSelNodeCount() = 0;
    virtual INode *GetSelNode(int i) = 0;
    virtual INode *GetRootNode() = 0;
    virtual Interval GetAnimRange() = 0;
    virtual BOOL ProgressStart(const char *title, BOOL dispBar, LPTHREAD_START_ROUTINE fn, LPVOID arg) = 0;
    virtual void ProgressEnd() = 0;
};

class IScene;

// The scene handed to an exporter next to the interface.
class ExpInterface {
public:
    virtual ~ExpInterface() = default;
    IScene *theScene = nullptr;
};
