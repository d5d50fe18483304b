// What a plug-in library shows the host: class descriptors, the scene-export class and the
// library's entry points.
#pragma once

#include <maxsdk/maxtypes.h>

#include <cstddef>
#include <new>

class Interface;
class ExpInterface;

// Allocation through the host's heap.
class MaxHeapOperators {
public:
    static void *operator new(std::size_t size) { return ::operator new(size); }
    static void operator delete(void *p) { ::operator delete(p); }
};

class InterfaceServer : public MaxHeapOperators {
public:
    virtual ~InterfaceServer() = default;
};

class ClassDesc : public MaxHeapOperators {
public:
    virtual ~ClassDesc() = default;
    virtual int IsPublic() = 0;
    virtual void *Create(BOOL loading = FALSE) = 0;
    virtual int BeginCreate(Interface *i) {
        (void)i;
        return 0;
    }
    virtual int EndCreate(Interface *i) {
        (void)i;
        return 0;
    }
    virtual const char *ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const char *Category() = 0;
    virtual void ResetClassParams(BOOL fileReset = FALSE) { (void)fileReset; }
    virtual const char *InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }
};

class ClassDesc2 : public ClassDesc {
public:
    ~ClassDesc2() override = default;
};

class SceneExport : public MaxHeapOperators {
public:
    virtual ~SceneExport() = default;
    virtual int ExtCount() = 0;
    virtual const char *Ext(int n) = 0;
    virtual const char *LongDesc() = 0;
    virtual const char *ShortDesc() = 0;
    virtual const char *AuthorName() = 0;
    virtual const char *CopyrightMessage() = 0;
    virtual const char *OtherMessage1() = 0;
    virtual const char *OtherMessage2() = 0;
    virtual unsigned int Version() = 0;
    virtual void ShowAbout(HWND hWnd) = 0;
    virtual int DoExport(const char *name, ExpInterface *ei, Interface *i, BOOL suppressPrompts = FALSE,
                         DWORD options = 0) = 0;
    virtual BOOL SupportsOptions(int ext, DWORD options) {
        (void)ext;
        (void)options;
        return FALSE;
    }
};

// Version value a plug-in returns from LibVersion.
constexpr ULONG MAX_RELEASE = 9000;
constexpr ULONG MAX_API_NUM = 21;
constexpr ULONG MAX_SDK_REV = 0;
constexpr ULONG VERSION_3DSMAX = (MAX_RELEASE << 16) + (MAX_API_NUM << 8) + MAX_SDK_REV;

// Entry points of a plug-in library, looked up by these names.
using LibDescriptionFn = const char *(*)();
using LibNumberClassesFn = int (*)();
using LibClassDescFn = ClassDesc *(*)(int i);
using LibVersionFn = ULONG (*)();

// Prepares the host's custom controls for a plug-in module (nothing to prepare in this host).
SC_MAXSDK_HOST void InitCustomControls(HINSTANCE instance);
