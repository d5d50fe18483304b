// sccontainer: a headless test container. It creates a control by ProgID in a site window and
// runs commands, one a line, from a file or standard input, printing method results, control
// events and message boxes. Time is a manual clock: "tick N" advances it by N timer periods.
#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/crt.h"
#include "base/files.h"
#include "base/format.h"
#include "base/path.h"
#include "base/strings.h"
#include "com/container.h"
#include "com/ocidl.h"
#include "com/typeinfo.h"
#include "win/host.h"
#include "xml/xmlcursor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The engine control's dispatch interface.
enum : DISPID {
    kAboutBox = DISPID_ABOUTBOX,
    kSetView = 1,
    kResetView = 2,
    kDestroyView = 3,
    kClearView = 4,
    kGetSpaceScript = 5,
    kEnableEvent = 6,
    kSaveToImageFile = 7,
};
// Its events.
enum : DISPID { kSpaceAction = 1, kOnMouseMove = 2, kOnMouseUp = 3, kOnMouseDown = 4 };

constexpr const wchar_t *kDefaultProgId = L"STAGECASTER.StagecasterCtrl.1";
constexpr int kTickMs = 100;

// One line of output: CR and LF inside texts are written as \r and \n.
std::string OneLine(std::wstring_view text) {
    std::string out;
    for (char c : sc::WideToUtf8(text)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

void Print(const std::string &line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The same for a line that ends in a long text: the text is converted a piece at a time.
void Print(const std::string &head, std::wstring_view text) {
    constexpr size_t kPiece = 1 << 16;
    std::fwrite(head.data(), 1, head.size(), stdout);
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const std::string piece = OneLine(text.substr(at, kPiece));
        std::fwrite(piece.data(), 1, piece.size(), stdout);
    }
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A script file as UTF-16 (with its byte-order mark) or UTF-8 (with or without one), read into a
// string for the control (the caller frees it); false, saying why, when it cannot be read or is
// not well-formed UTF-8 (a malformed byte never reaches the control). UTF-8 is decoded straight
// into the string, so a long script is held wide once.
bool ReadText(const std::string &path, BSTR &out, std::string &why) {
    std::string bytes;
    if (!sc::ReadRegularFile(std::string_view(path), bytes))
        return false;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        std::u16string u((bytes.size() - 2) / 2, u'\0');
        std::memcpy(u.data(), bytes.data() + 2, u.size() * 2);
        const std::wstring wide = sc::Utf16ToWide(u);
        out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    } else {
        std::string_view text(bytes);
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        size_t bad = 0;
        if (!sc::IsValidUtf8(text, &bad)) {
            why = "not valid UTF-8 at byte " + std::to_string(bad);
            return false;
        }
        // Each character of well-formed UTF-8 starts with a byte that does not continue one.
        size_t characters = 0;
        for (char c : text)
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        out = SysAllocStringLen(nullptr, static_cast<UINT>(characters));
        if (out)
            sc::Utf8ToWide(text, out);
    }
    if (!out)
        why = "too long";
    return out != nullptr;
}

struct Failure {
    std::string message;
};

// Writes the text as UTF-8, converted a piece at a time, as the whole new content of the file.
bool SaveUtf8(const std::string &path, std::wstring_view text, std::string &why) {
    constexpr size_t kPiece = 1 << 16;
    sc::AtomicFile file;
    bool ok = file.Open(std::string_view(path));
    std::string utf8;
    for (size_t at = 0; ok && at < text.size(); at += kPiece) {
        sc::WideToUtf8(text.substr(at, kPiece), utf8);
        ok = file.Write(utf8);
    }
    ok = ok && file.Commit();
    if (!ok)
        why = file.Error();
    return ok;
}

// A variant's text: a string is read in place, anything else converted first.
template <class F> void WithText(const VARIANT *v, F use) {
    if (v && v->vt == VT_BSTR) {
        use(std::wstring_view(v->bstrVal ? v->bstrVal : L"", v->bstrVal ? SysStringLen(v->bstrVal) : 0));
        return;
    }
    VARIANT s;
    VariantInit(&s);
    if (v && SUCCEEDED(VariantChangeType(&s, v, 0, VT_BSTR)) && s.bstrVal)
        use(std::wstring_view(s.bstrVal, SysStringLen(s.bstrVal)));
    else
        use(std::wstring_view());
    VariantClear(&s);
}

class Container {
public:
    explicit Container(std::wstring progId) : progId_(std::move(progId)) {}
    ~Container() { site_.Destroy(); }

    // Runs one command line; throws Failure for a malformed command.
    void Run(const std::string &line);
    bool Created() const { return site_.IsCreated(); }
    bool HadErrors() const { return errors_; }
    void Create();

    // The commands, in the order the usage lists them.
    struct Command;
    static const std::vector<Command> &Commands();

private:
    struct Line;
    void CreateControl(const Line &);
    void Echo(const Line &);
    void Size(const Line &);
    void Show(const Line &);
    void SetView(const Line &);
    void ResetView(const Line &);
    void ResetViewText(const Line &);
    void GetScript(const Line &);
    void ClearView(const Line &);
    void DestroyView(const Line &);
    void EnableEvent(const Line &);
    void SaveImage(const Line &);
    void AboutBox(const Line &);
    void Tick(const Line &);
    void KeyPress(const Line &);
    void CharInput(const Line &);
    void Ime(const Line &);
    void ImeCandidates(const Line &);
    void MouseInput(const Line &);
    void Wheel(const Line &);
    void TypeInfo(const Line &);
    void Properties(const Line &);
    // Calls a method of the control that takes no arguments and returns nothing.
    void CallPlain(const char *name, DISPID id);
    // A script file's text as a string the call frees, or null (reported) when it cannot be read.
    BSTR ReadScript(const std::string &path);
    void OnEvent(DISPID id, DISPPARAMS *params);
    void Method(const char *name, DISPID id, sc::com::ArgList &args, bool loadFlag, VARIANT_BOOL *flag,
                bool hasResult, const std::string &saveTo = std::string());
    // Passes the text (which the argument list frees) to SetView or ResetView.
    void SetOrReset(DISPID id, const char *name, BSTR text);
    void Report(const std::string &what, HRESULT hr);
    void PrintTypeInfo();

    std::wstring progId_;
    sc::com::ControlSite site_;
    bool echo_ = false;
    int calling_ = 0; // method calls in progress (an echo is made inside the call that fired it)
    bool errors_ = false;
    int width_ = 640, height_ = 480;
};

std::vector<std::string> Split(const std::string &s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string w;
    while (in >> w)
        out.push_back(w);
    return out;
}

bool ParseInt(const std::string &s, long long &v) {
    if (s.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    v = std::strtoll(s.c_str(), &end, 0);
    return *end == '\0' && errno == 0;
}

int Int(const std::string &s, const char *what, long long lo, long long hi) {
    long long v;
    if (!ParseInt(s, v) || v < lo || v > hi)
        throw Failure{std::string("bad ") + what + " '" + s + "'"};
    return static_cast<int>(v);
}

UINT VirtualKey(const std::string &s) {
    static const std::map<std::string, UINT> names = {
        {"BACK", VK_BACK},   {"TAB", VK_TAB},         {"RETURN", VK_RETURN}, {"ENTER", VK_RETURN},
        {"SHIFT", VK_SHIFT}, {"CONTROL", VK_CONTROL}, {"MENU", VK_MENU},     {"ESCAPE", VK_ESCAPE},
        {"SPACE", VK_SPACE}, {"PRIOR", VK_PRIOR},     {"NEXT", VK_NEXT},     {"END", VK_END},
        {"HOME", VK_HOME},   {"LEFT", VK_LEFT},       {"UP", VK_UP},         {"RIGHT", VK_RIGHT},
        {"DOWN", VK_DOWN},   {"INSERT", VK_INSERT},   {"DELETE", VK_DELETE}, {"F1", VK_F1},
        {"F2", VK_F2},       {"F3", VK_F3},           {"F4", VK_F4},         {"F5", VK_F5},
        {"F6", VK_F6},       {"F7", VK_F7},           {"F8", VK_F8},         {"F9", VK_F9},
        {"F10", VK_F10},     {"F11", VK_F11},         {"F12", VK_F12},       {"PROCESSKEY", VK_PROCESSKEY},
    };
    std::string n = s;
    if (n.rfind("VK_", 0) == 0)
        n = n.substr(3);
    for (char &c : n)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = names.find(n);
    if (it != names.end())
        return it->second;
    if (n.size() == 1 && std::isalnum(static_cast<unsigned char>(n[0])) &&
        !std::isdigit(static_cast<unsigned char>(s[0])))
        return static_cast<UINT>(n[0]); // a letter names its key
    long long v;
    if (ParseInt(s, v) && v > 0 && v < 256)
        return static_cast<UINT>(v);
    throw Failure{"bad virtual key '" + s + "'"};
}

void Container::Create() {
    if (site_.IsCreated())
        return;
    site_.SetEventHandler([this](DISPID id, DISPPARAMS *p) { OnEvent(id, p); });
    HRESULT hr = site_.Create(progId_.c_str(), nullptr, RECT{0, 0, width_, height_});
    if (FAILED(hr)) {
        std::wstring why = sc::com::LastErrorText();
        throw Failure{"cannot create " + sc::WideToUtf8(progId_) + ": " +
                      sc::WideToUtf8(sc::com::DescribeHResult(hr)) +
                      (why.empty() ? "" : ": " + sc::WideToUtf8(why))};
    }
    sc::win::PumpMessages();
}

void Container::Report(const std::string &what, HRESULT hr) {
    errors_ = true;
    std::fprintf(stderr, "sccontainer: %s failed: %s\n", what.c_str(),
                 sc::WideToUtf8(sc::com::DescribeHResult(hr)).c_str());
}

void Container::OnEvent(DISPID id, DISPPARAMS *params) {
    auto str = [&](UINT i) {
        std::wstring out;
        WithText(sc::com::ArgAt(params, i), [&](std::wstring_view text) { out.assign(text); });
        return out;
    };
    UINT count = params ? params->cArgs : 0;
    switch (id) {
    case kSpaceAction: {
        // A report of a large space is long: it is printed from the event's own string.
        std::wstring xml;
        WithText(sc::com::ArgAt(params, 0), [&](std::wstring_view text) {
            Print("event SpaceAction ", text);
            if (echo_)
                xml.assign(text);
        });
        if (!echo_)
            return;
        // Hand raised events straight back, as the editor does: a notification that is not a
        // FromSpaceEvent and whose first Event names an animation.
        sc::XmlCursor doc;
        if (doc.Load(xml).status != sc::XmlLoadResult::Parsed)
            return;
        const sc::XmlList fromSpace = doc.SelectElements(L"FromSpaceEvent");
        if (fromSpace && fromSpace->Length() > 0)
            return;
        const sc::XmlList events = doc.SelectElements(L"Event");
        if (!events || events->Length() == 0 || doc.Attribute(L"Animation").empty())
            return;
        SetOrReset(kResetView, "echo resetview", SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size())));
        return;
    }
    case kOnMouseMove:
    case kOnMouseUp:
    case kOnMouseDown: {
        const char *name = id == kOnMouseMove ? "OnMouseMove"
                           : id == kOnMouseUp ? "OnMouseUp"
                                              : "OnMouseDown";
        Print(std::string("event ") + name + " " + OneLine(str(0)) + " " + OneLine(str(1)));
        return;
    }
    default: {
        std::string line = "event " + std::to_string(id);
        for (UINT i = 0; i < count; ++i)
            line += " " + OneLine(str(i));
        Print(line);
    }
    }
}

void Container::Method(const char *name, DISPID id, sc::com::ArgList &args, bool loadFlag, VARIANT_BOOL *flag,
                       bool hasResult, const std::string &saveTo) {
    VARIANT result;
    VariantInit(&result);
    ++calling_;
    HRESULT hr = site_.Invoke(id, DISPATCH_METHOD, args.Params(), &result);
    --calling_;
    // The arguments go back when the call returns, as a host frees them, not after the window
    // messages: a large script's text is not held while the space loads and draws.
    args.Clear();
    // The window messages wait for the outermost call: an echo answers inside the event that
    // fired it without running the message loop, as the editor does.
    if (calling_ == 0)
        sc::win::PumpMessages();
    if (FAILED(hr)) {
        Report(name, hr);
        VariantClear(&result);
        return;
    }
    if (hasResult) {
        // A whole script goes to its file straight from the result, a piece at a time.
        WithText(&result, [&](std::wstring_view text) {
            if (!saveTo.empty()) {
                std::string why;
                if (SaveUtf8(saveTo, text, why)) {
                    Print("result: saved " + std::to_string(text.size()) + " characters to " + saveTo);
                } else {
                    errors_ = true;
                    std::fprintf(stderr, "sccontainer: getscript: cannot write %s (%s)\n", saveTo.c_str(),
                                 why.c_str());
                }
            } else {
                Print("result: " + OneLine(text) +
                      (loadFlag ? " load=" + std::to_string(flag ? *flag : 0) : ""));
            }
        });
    }
    VariantClear(&result);
}

void Container::SetOrReset(DISPID id, const char *name, BSTR text) {
    VARIANT_BOOL load = 0;
    sc::com::ArgList args(sc::com::HandedBstr{text}, &load);
    Method(name, id, args, true, &load, true);
}

// A command line split into words, with the line itself for the commands that take the rest as
// written.
struct Container::Line {
    std::vector<std::string> w;
    std::string text;
    // The rest of the line after the command word and one separator, kept as written.
    std::string Rest() const {
        size_t at = text.find_first_of(" \t");
        return at == std::string::npos ? std::string() : text.substr(at + 1);
    }
};

// A command: its word, the forms of its arguments as the usage shows them (none: it takes none),
// the count of arguments it takes (-1: its handler checks them) and its handler. Each handler
// checks its arguments before the control is made, so that a malformed line changes nothing.
struct Container::Command {
    const char *name;
    std::vector<const char *> forms;
    int arguments;
    void (Container::*handler)(const Line &);
};

const std::vector<Container::Command> &Container::Commands() {
    static const std::vector<Command> commands = {
        {"create", {}, 0, &Container::CreateControl},
        {"show", {}, 0, &Container::Show},
        {"setview", {"FILE"}, 1, &Container::SetView},
        {"resetview", {"FILE"}, 1, &Container::ResetView},
        {"resetview-text", {"XML"}, -1, &Container::ResetViewText},
        {"getscript", {"[FILE]"}, -1, &Container::GetScript},
        {"clearview", {}, 0, &Container::ClearView},
        {"destroyview", {}, 0, &Container::DestroyView},
        {"enableevent", {"0|1"}, 1, &Container::EnableEvent},
        {"saveimage", {"FILE"}, 1, &Container::SaveImage},
        {"aboutbox", {}, 0, &Container::AboutBox},
        {"tick", {"N"}, 1, &Container::Tick},
        {"key", {"down|up VK"}, 2, &Container::KeyPress},
        {"char", {"C"}, -1, &Container::CharInput},
        {"ime", {"TEXT"}, -1, &Container::Ime},
        {"ime-candidates", {"SELECTION PAGE-SIZE CANDIDATE...", "close"}, -1, &Container::ImeCandidates},
        {"mouse", {"move|down|up|rdown|rup|dbl X Y"}, 3, &Container::MouseInput},
        {"wheel", {"D X Y"}, 3, &Container::Wheel},
        {"echo", {"on|off"}, 1, &Container::Echo},
        {"size", {"W H"}, 2, &Container::Size},
        {"typeinfo", {}, 0, &Container::TypeInfo},
        {"properties", {}, 0, &Container::Properties},
    };
    return commands;
}

void Container::Run(const std::string &raw) {
    std::string text = raw;
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos || text[first] == '#')
        return;
    Line line;
    line.text = text.substr(first);
    line.w = Split(line.text);
    const std::string &cmd = line.w[0];
    const auto &commands = Commands();
    const auto command =
        std::find_if(commands.begin(), commands.end(), [&](const Command &c) { return cmd == c.name; });
    if (command == commands.end())
        throw Failure{"unknown command '" + cmd + "'"};
    const int n = command->arguments;
    if (n >= 0 && line.w.size() != static_cast<size_t>(n) + 1)
        throw Failure{cmd + " takes " + std::to_string(n) + (n == 1 ? " argument" : " arguments")};
    (this->*command->handler)(line);
}

void Container::CreateControl(const Line &) {
    Create();
}

void Container::Echo(const Line &line) {
    if (line.w[1] != "on" && line.w[1] != "off")
        throw Failure{"echo takes on or off"};
    echo_ = line.w[1] == "on";
}

void Container::Size(const Line &line) {
    width_ = Int(line.w[1], "width", 1, 16384);
    height_ = Int(line.w[2], "height", 1, 16384);
    if (site_.IsCreated())
        site_.Move(RECT{0, 0, width_, height_});
}

void Container::Show(const Line &) {
    Create();
    site_.Show(true);
}

BSTR Container::ReadScript(const std::string &path) {
    std::string why;
    BSTR read = nullptr;
    if (ReadText(path, read, why))
        return read;
    SysFreeString(read);
    errors_ = true;
    std::fprintf(stderr, "sccontainer: cannot read %s%s\n", path.c_str(),
                 why.empty() ? "" : (" (" + why + ")").c_str());
    return nullptr;
}

void Container::SetView(const Line &line) {
    if (BSTR text = ReadScript(line.w[1])) {
        Create();
        SetOrReset(kSetView, "setview", text);
    }
}

void Container::ResetView(const Line &line) {
    if (BSTR text = ReadScript(line.w[1])) {
        Create();
        SetOrReset(kResetView, "resetview", text);
    }
}

void Container::ResetViewText(const Line &line) {
    if (line.w.size() < 2)
        throw Failure{"resetview-text needs the XML text"};
    Create();
    const std::string xml = line.Rest();
    size_t bad = 0;
    if (!sc::IsValidUtf8(xml, &bad)) {
        errors_ = true;
        std::fprintf(stderr, "sccontainer: resetview-text: not valid UTF-8 at byte %zu\n", bad);
        return;
    }
    const std::wstring wide = sc::Utf8ToWide(xml);
    SetOrReset(kResetView, "resetview-text", SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size())));
}

void Container::GetScript(const Line &line) {
    if (line.w.size() > 2)
        throw Failure{"getscript takes at most 1 argument"};
    Create();
    sc::com::ArgList none;
    Method("getscript", kGetSpaceScript, none, false, nullptr, true,
           line.w.size() == 2 ? line.w[1] : std::string());
}

void Container::CallPlain(const char *name, DISPID id) {
    Create();
    sc::com::ArgList none;
    Method(name, id, none, false, nullptr, false);
}

void Container::ClearView(const Line &) {
    CallPlain("clearview", kClearView);
}

void Container::DestroyView(const Line &) {
    CallPlain("destroyview", kDestroyView);
}

void Container::EnableEvent(const Line &line) {
    if (line.w[1] != "0" && line.w[1] != "1")
        throw Failure{"enableevent takes 0 or 1"};
    Create();
    sc::com::ArgList args(line.w[1] == "1");
    Method("enableevent", kEnableEvent, args, false, nullptr, false);
}

void Container::SaveImage(const Line &line) {
    Create();
    sc::com::ArgList args(sc::Utf8ToWide(line.w[1]));
    Method("saveimage", kSaveToImageFile, args, false, nullptr, false);
}

void Container::AboutBox(const Line &) {
    CallPlain("aboutbox", kAboutBox);
}

void Container::Tick(const Line &line) {
    const int ticks = Int(line.w[1], "tick count", 0, 1000000);
    Create();
    for (int i = 0; i < ticks; ++i) {
        sc::win::AdvanceTime(kTickMs);
        sc::win::PumpMessages();
    }
}

void Container::KeyPress(const Line &line) {
    if (line.w[1] != "down" && line.w[1] != "up")
        throw Failure{"key takes down or up"};
    const UINT vk = VirtualKey(line.w[2]);
    Create();
    site_.Key(line.w[1] == "down", vk);
}

void Container::CharInput(const Line &line) {
    const std::wstring ch = sc::Utf8ToWide(line.Rest());
    if (ch.size() != 1)
        throw Failure{"char takes one character"};
    Create();
    site_.Char(ch[0]);
}

void Container::Ime(const Line &line) {
    const std::wstring text = sc::Utf8ToWide(line.Rest());
    if (text.empty())
        throw Failure{"ime needs the text to compose"};
    Create();
    site_.Compose(text);
}

void Container::ImeCandidates(const Line &line) {
    const std::vector<std::string> &w = line.w;
    std::vector<std::wstring> candidates;
    int selection = 0, pageSize = 0;
    if (w.size() != 2 || w[1] != "close") {
        if (w.size() < 4)
            throw Failure{"ime-candidates takes SELECTION PAGE-SIZE CANDIDATE... or close"};
        selection = Int(w[1], "selection", 0, 1000000);
        pageSize = Int(w[2], "page size", 1, 1000000);
        for (size_t i = 3; i < w.size(); ++i)
            candidates.push_back(sc::Utf8ToWide(w[i]));
        if (selection >= static_cast<int>(candidates.size()))
            throw Failure{"ime-candidates: the selection is not one of the candidates"};
    }
    Create();
    site_.Candidates(candidates, selection, pageSize);
}

void Container::MouseInput(const Line &line) {
    static const std::map<std::string, UINT> kinds = {{"move", WM_MOUSEMOVE}, {"down", WM_LBUTTONDOWN},
                                                      {"up", WM_LBUTTONUP},   {"rdown", WM_RBUTTONDOWN},
                                                      {"rup", WM_RBUTTONUP},  {"dbl", WM_LBUTTONDBLCLK}};
    auto it = kinds.find(line.w[1]);
    if (it == kinds.end())
        throw Failure{"mouse takes move, down, up, rdown, rup or dbl"};
    const int x = Int(line.w[2], "x", -32768, 32767);
    const int y = Int(line.w[3], "y", -32768, 32767);
    Create();
    site_.Mouse(it->second, x, y);
}

void Container::Wheel(const Line &line) {
    const int delta = Int(line.w[1], "wheel delta", -32768, 32767);
    const int x = Int(line.w[2], "x", -32768, 32767);
    const int y = Int(line.w[3], "y", -32768, 32767);
    Create();
    site_.Wheel(delta, x, y);
}

void Container::TypeInfo(const Line &) {
    Create();
    PrintTypeInfo();
}

void Container::Properties(const Line &) {
    Create();
    HRESULT hr = site_.DoVerb(OLEIVERB_PROPERTIES);
    if (hr != S_OK)
        Report("properties", hr);
}

namespace {

struct TypeInfoRef {
    ITypeInfo *p = nullptr;
    ~TypeInfoRef() {
        if (p)
            p->Release();
    }
};

std::string Take(BSTR s) {
    std::string out = s ? OneLine(std::wstring(s, SysStringLen(s))) : std::string();
    SysFreeString(s);
    return out;
}

std::string Quoted(const std::string &s) {
    return s.empty() ? std::string() : " \"" + s + "\"";
}

// "<kind> <id> <name>(<type> <param>, ...) <result>" for each function of a dispatch interface.
void PrintFunctions(ITypeInfo *info, const char *kind) {
    TYPEATTR *attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr)))
        return;
    const WORD count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    for (UINT i = 0; i < count; ++i) {
        FUNCDESC *f = nullptr;
        if (FAILED(info->GetFuncDesc(i, &f)))
            continue;
        std::vector<BSTR> names(static_cast<size_t>(f->cParams) + 1, nullptr);
        UINT got = 0;
        info->GetNames(f->memid, names.data(), static_cast<UINT>(names.size()), &got);
        std::string line = std::string("typeinfo ") + kind + " " + std::to_string(f->memid) + " " +
                           (got > 0 ? OneLine(names[0]) : std::string()) + "(";
        for (SHORT p = 0; p < f->cParams; ++p) {
            if (p)
                line += ", ";
            line += OneLine(sc::com::TypeName(f->lprgelemdescParam[p].tdesc));
            if (static_cast<UINT>(p) + 1 < got)
                line += " " + OneLine(names[p + 1]);
        }
        line += ") " + OneLine(sc::com::TypeName(f->elemdescFunc.tdesc));
        for (BSTR n : names)
            SysFreeString(n);
        BSTR help = nullptr;
        info->GetDocumentation(f->memid, nullptr, &help, nullptr, nullptr);
        line += Quoted(Take(help));
        info->ReleaseFuncDesc(f);
        Print(line);
    }
}

} // namespace

// What the control's type information tells, read through it alone: the library, the class and
// each interface of the class with its methods or events.
void Container::PrintTypeInfo() {
    IDispatch *d = site_.GetDispatch();
    UINT count = 0;
    TypeInfoRef dispatchInfo;
    HRESULT hr = d->GetTypeInfoCount(&count);
    if (SUCCEEDED(hr) && count == 0)
        hr = E_NOTIMPL;
    if (SUCCEEDED(hr))
        hr = d->GetTypeInfo(0, 0, &dispatchInfo.p);
    ITypeLib *lib = nullptr;
    if (SUCCEEDED(hr))
        hr = dispatchInfo.p->GetContainingTypeLib(&lib, nullptr);
    if (FAILED(hr)) {
        Report("typeinfo", hr);
        return;
    }
    TLIBATTR *la = nullptr;
    if (SUCCEEDED(lib->GetLibAttr(&la))) {
        BSTR name = nullptr, help = nullptr, file = nullptr;
        lib->GetDocumentation(-1, &name, &help, nullptr, &file);
        Print("typeinfo library " + Take(name) + " " + std::to_string(la->wMajorVerNum) + "." +
              std::to_string(la->wMinorVerNum) + " " + sc::WideToUtf8(sc::com::GuidToString(la->guid)) +
              Quoted(Take(help)) + " helpfile " + Take(file));
        lib->ReleaseTLibAttr(la);
    }
    for (UINT t = 0; t < lib->GetTypeInfoCount(); ++t) {
        TYPEKIND kind;
        TypeInfoRef cls;
        if (FAILED(lib->GetTypeInfoType(t, &kind)) || kind != TKIND_COCLASS ||
            FAILED(lib->GetTypeInfo(t, &cls.p)))
            continue;
        TYPEATTR *ca = nullptr;
        if (FAILED(cls.p->GetTypeAttr(&ca)))
            continue;
        BSTR name = nullptr, help = nullptr;
        cls.p->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr);
        Print("typeinfo class " + Take(name) + " " + sc::WideToUtf8(sc::com::GuidToString(ca->guid)) +
              Quoted(Take(help)));
        for (UINT i = 0; i < ca->cImplTypes; ++i) {
            HREFTYPE ref = 0;
            INT flags = 0;
            TypeInfoRef iface;
            if (FAILED(cls.p->GetRefTypeOfImplType(i, &ref)) || FAILED(cls.p->GetImplTypeFlags(i, &flags)) ||
                FAILED(cls.p->GetRefTypeInfo(ref, &iface.p)))
                continue;
            TYPEATTR *ia = nullptr;
            if (FAILED(iface.p->GetTypeAttr(&ia)))
                continue;
            BSTR iname = nullptr, ihelp = nullptr;
            iface.p->GetDocumentation(MEMBERID_NIL, &iname, &ihelp, nullptr, nullptr);
            const bool source = (flags & IMPLTYPEFLAG_FSOURCE) != 0;
            Print(std::string("typeinfo interface ") + Take(iname) + " " +
                  sc::WideToUtf8(sc::com::GuidToString(ia->guid)) + (source ? " source" : "") +
                  ((flags & IMPLTYPEFLAG_FDEFAULT) ? " default" : "") + Quoted(Take(ihelp)));
            iface.p->ReleaseTypeAttr(ia);
            PrintFunctions(iface.p, source ? "event" : "method");
        }
        cls.p->ReleaseTypeAttr(ca);
    }
    lib->Release();
}

// The usage with the commands of the table, each with the forms of its arguments ("|" between
// forms), in lines of at most 100 characters.
int Usage() {
    std::string text = "usage: sccontainer [--progid PROGID] [COMMAND-FILE] [-- CONTROL-SWITCHES]\n";
    std::string line = "  commands (one a line, '#' starts a comment):";
    const auto &commands = Container::Commands();
    for (size_t i = 0; i < commands.size(); ++i) {
        std::string item = commands[i].name;
        for (size_t f = 0; f < commands[i].forms.size(); ++f)
            item += std::string(f ? " | " : " ") + commands[i].forms[f];
        if (i + 1 < commands.size())
            item += ",";
        if (line.size() + 1 + item.size() > 100) {
            text += line + "\n";
            line = " ";
        }
        line += " " + item;
    }
    std::fputs((text + line + "\n").c_str(), stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::wstring progId = kDefaultProgId;
    const char *file = nullptr;
    for (int i = 1; i < argc; ++i) {
        // What follows "--" is the control's: its device framework reads switches such as
        // -adapter:N or -noerrormsgboxes from the process's command line.
        if (std::strcmp(argv[i], "--") == 0)
            break;
        if (std::strcmp(argv[i], "--progid") == 0 && i + 1 < argc)
            progId = sc::Utf8ToWide(argv[++i]);
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage(), 0;
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            return Usage();
    }
    std::ifstream in;
    if (file) {
        in.open(file);
        if (!in) {
            std::fprintf(stderr, "sccontainer: cannot open %s\n", file);
            return 2;
        }
    }
    std::istream &commands = file ? static_cast<std::istream &>(in) : std::cin;

    sc::SetManualClock(true);
    sc::win::SetMessageBoxHandler([](HWND, const std::wstring &text, const std::wstring &caption, UINT type) {
        Print("messagebox " + OneLine(caption) + ": " + OneLine(text));
        UINT def = (type & MB_DEFMASK) >> 8;
        switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return def == 1 ? IDCANCEL : IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL:
            return def == 1 ? IDNO : def == 2 ? IDCANCEL : IDYES;
        case MB_RETRYCANCEL:
            return def == 1 ? IDCANCEL : IDRETRY;
        case MB_ABORTRETRYIGNORE:
            return def == 1 ? IDRETRY : def == 2 ? IDIGNORE : IDABORT;
        default:
            return IDOK;
        }
    });

    int status = 0;
    {
        Container container(progId);
        std::string line;
        int number = 0;
        while (std::getline(commands, line)) {
            ++number;
            try {
                container.Run(line);
            } catch (const Failure &f) {
                std::fprintf(stderr, "sccontainer: line %d: %s: %s\n", number, f.message.c_str(),
                             line.c_str());
                status = 2;
                break;
            }
        }
        if (status == 0 && container.HadErrors())
            status = 1;
    }
    sc::win::SetMessageBoxHandler(nullptr);
    return status;
}
