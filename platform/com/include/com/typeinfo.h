// Type information in the manner of OLE Automation: ITypeLib and ITypeInfo with the members a
// host uses to read what an object offers (its dispatch interfaces, their methods with ids,
// names, parameter types and help strings, and the class with its default and source
// interfaces). There are no type-library files: a library is built in memory from a
// description, which a control makes from its own dispatch and event tables.
#pragma once

#include "com/com.h"

#include <string>
#include <vector>

using HREFTYPE = DWORD;

enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};
enum FUNCKIND { FUNC_VIRTUAL = 0, FUNC_PUREVIRTUAL = 1, FUNC_NONVIRTUAL = 2, FUNC_STATIC = 3, FUNC_DISPATCH = 4 };
enum INVOKEKIND { INVOKE_FUNC = 1, INVOKE_PROPERTYGET = 2, INVOKE_PROPERTYPUT = 4, INVOKE_PROPERTYPUTREF = 8 };
enum CALLCONV { CC_CDECL = 1, CC_STDCALL = 4 };
enum SYSKIND { SYS_WIN16 = 0, SYS_WIN32 = 1, SYS_MAC = 2, SYS_WIN64 = 3 };

#define PARAMFLAG_NONE 0x0
#define PARAMFLAG_FIN 0x1
#define PARAMFLAG_FOUT 0x2
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2
#define TYPEFLAG_FCANCREATE 0x2
#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FCONTROL 0x20
#define TYPEFLAG_FDISPATCHABLE 0x1000
#define LIBFLAG_FCONTROL 0x2
#define MEMBERID_NIL DISPID_UNKNOWN

// A type: a base type, or VT_PTR with the pointed-to type behind lptdesc.
struct TYPEDESC {
    union {
        TYPEDESC *lptdesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
};
struct PARAMDESC {
    void *pparamdescex;
    USHORT wParamFlags;
};
struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};
struct ELEMDESC {
    TYPEDESC tdesc;
    PARAMDESC paramdesc;
};

struct FUNCDESC {
    MEMBERID memid;
    SCODE *lprgscode;
    ELEMDESC *lprgelemdescParam; // cParams entries, in call order
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;
    SHORT cScodes;
    ELEMDESC elemdescFunc; // the result
    WORD wFuncFlags;
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

// {00020401-0000-0000-C000-000000000046}
inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {00020402-0000-0000-C000-000000000046}
inline constexpr IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// {B196B283-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

struct ITypeLib;

struct ITypeInfo : IUnknown {
    // Freed with ReleaseTypeAttr.
    virtual HRESULT GetTypeAttr(TYPEATTR **attr) = 0;
    // Function `index` (0 .. cFuncs-1); freed with ReleaseFuncDesc. TYPE_E_ELEMENTNOTFOUND past the end.
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC **desc) = 0;
    // The member's name and then its parameters' names; each BSTR is the caller's.
    virtual HRESULT GetNames(MEMBERID id, BSTR *names, UINT maxNames, UINT *count) = 0;
    // A class's interfaces: the handle of implemented interface `index`, and its flags.
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE *ref) = 0;
    virtual HRESULT GetImplTypeFlags(UINT index, INT *flags) = 0;
    virtual HRESULT GetIDsOfNames(LPOLESTR *names, UINT count, MEMBERID *ids) = 0;
    // MEMBERID_NIL documents the type itself. Any out pointer may be null; the BSTRs are the caller's.
    virtual HRESULT GetDocumentation(MEMBERID id, BSTR *name, BSTR *docString, DWORD *helpContext,
                                     BSTR *helpFile) = 0;
    virtual HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo **info) = 0;
    virtual HRESULT GetContainingTypeLib(ITypeLib **lib, UINT *index) = 0;
    virtual void ReleaseTypeAttr(TYPEATTR *attr) = 0;
    virtual void ReleaseFuncDesc(FUNCDESC *desc) = 0;

protected:
    ~ITypeInfo() = default;
};

struct ITypeLib : IUnknown {
    virtual UINT GetTypeInfoCount() = 0;
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo **info) = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND *kind) = 0;
    // TYPE_E_ELEMENTNOTFOUND when the library describes no such type.
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo **info) = 0;
    virtual HRESULT GetLibAttr(TLIBATTR **attr) = 0;
    // index -1 documents the library itself.
    virtual HRESULT GetDocumentation(INT index, BSTR *name, BSTR *docString, DWORD *helpContext,
                                     BSTR *helpFile) = 0;
    virtual void ReleaseTLibAttr(TLIBATTR *attr) = 0;

protected:
    ~ITypeLib() = default;
};

// An object's class description (the coclass), as controls offer it to their containers.
struct IProvideClassInfo : IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo **info) = 0;

protected:
    ~IProvideClassInfo() = default;
};

#define TYPE_E_ELEMENTNOTFOUND ((HRESULT)0x8002802BL)

namespace sc::com {

// One parameter: its name and type (VT_BYREF | vt for a pointer to vt).
struct ParamDescription {
    std::wstring name;
    VARTYPE vt = VT_EMPTY;
};
// One dispatch member: a method (or event) with its id, result type (VT_VOID for none) and help.
struct MemberDescription {
    DISPID id = DISPID_UNKNOWN;
    std::wstring name;
    std::vector<ParamDescription> params;
    VARTYPE result = VT_VOID;
    std::wstring help;
    INVOKEKIND invoke = INVOKE_FUNC; // INVOKE_PROPERTYGET for a read-only property
};
struct InterfaceDescription {
    IID iid{};
    std::wstring name;
    std::wstring help;
    std::vector<MemberDescription> members;
};
// A class and the interfaces it implements, each by IID with its IMPLTYPEFLAG_ flags.
struct ClassDescription {
    CLSID clsid{};
    std::wstring name;
    std::wstring help;
    bool control = false;
    std::vector<std::pair<IID, INT>> implemented;
};
struct LibraryDescription {
    GUID id{};
    WORD major = 1;
    WORD minor = 0;
    std::wstring name;
    std::wstring help;
    std::wstring helpFile;
    bool control = false;
    std::vector<InterfaceDescription> interfaces; // dispatch interfaces
    std::vector<ClassDescription> classes;
};

// A library over a copy of the description: its type infos are the interfaces in order, then
// the classes. E_INVALIDARG when a class names an interface the library lacks.
HRESULT CreateTypeLib(const LibraryDescription &description, ITypeLib **lib);

// "BSTR", "short", "VARIANT_BOOL*", ... as a type library viewer writes a type.
std::wstring TypeName(const TYPEDESC &type);

} // namespace sc::com
