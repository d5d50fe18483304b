#include "MapTestSupport.h"

#include "AreaWorld.h"

#include <algorithm>

namespace {
std::vector<std::string> g_messages;
void Record(const char* text) { g_messages.emplace_back(text); }
} // namespace

DiagnosticCapture::DiagnosticCapture()
{
    g_messages.clear();
    SetDiagnosticHook(Record);
}

DiagnosticCapture::~DiagnosticCapture()
{
    SetDiagnosticHook(nullptr);
    g_messages.clear();
}

const std::vector<std::string>& DiagnosticCapture::Messages() const { return g_messages; }

bool DiagnosticCapture::Contains(const std::string& text) const
{
    return std::find(g_messages.begin(), g_messages.end(), text) != g_messages.end();
}

void DiagnosticCapture::Clear() { g_messages.clear(); }

void MapStateTest::SetUp()
{
    ReleaseMapArenas();
    CloseAllAreaFiles();
}

void MapStateTest::TearDown()
{
    ReleaseMapArenas();
    CloseAllAreaFiles();
}
