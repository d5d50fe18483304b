/*
 * Gives the map tests their image files, their view of the diagnostics and their clean start.
 * Diagnostics travel through a hook into one list shared by the whole process, so only one capture
 * may live at a time: a second would empty the first one's list and remove its hook on leaving.
 * The fixtures nest, with process state reset first and the device created after it, and taken
 * down in reverse.
 */
#include "MapTestSupport.h"

#include "AreaWorld.h"

#include <d3d9/d3d9.h>

#include <stb_image_write.h>

#include <algorithm>

namespace {
std::vector<std::string> g_messages;
void Record(const char *text) {
    g_messages.emplace_back(text);
}
// The image writer may call this several times for one file, so each piece is appended to the
// string passed as context.
void Append(void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), static_cast<size_t>(size));
}
} // namespace

std::string SolidImageFile(bool jpeg, int width, int height, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < width * height; ++i)
        rgb.insert(rgb.end(), {r, g, b});
    std::string out;
    if (jpeg)
        stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), 95);
    else
        stbi_write_tga_to_func(Append, &out, width, height, 3, rgb.data());
    return out;
}

DiagnosticCapture::DiagnosticCapture() {
    g_messages.clear();
    SetDiagnosticHook(Record);
}

DiagnosticCapture::~DiagnosticCapture() {
    SetDiagnosticHook(nullptr);
    g_messages.clear();
}

const std::vector<std::string> &DiagnosticCapture::Messages() const {
    return g_messages;
}

bool DiagnosticCapture::Contains(const std::string &text) const {
    // Matches a complete message, not a part of one.
    return std::find(g_messages.begin(), g_messages.end(), text) != g_messages.end();
}

void DiagnosticCapture::Clear() {
    g_messages.clear();
}

void MapStateTest::SetUp() {
    ReleaseMapArenas();
    CloseAllAreaFiles();
}

void MapStateTest::TearDown() {
    ReleaseMapArenas();
    CloseAllAreaFiles();
}

void MapDeviceTestBase::SetUp() {
    MapStateTest::SetUp();
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr) << "no EGL display";
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 32;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    // No real window exists. The address of a member merely serves as a non-null handle.
    pp.hDeviceWindow = reinterpret_cast<HWND>(&windowTag_);
    ASSERT_EQ(d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, pp.hDeviceWindow,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
              D3D_OK);
}

void MapDeviceTestBase::TearDown() {
    // A failed assertion in SetUp still leads here, so either pointer may be null.
    if (device_) {
        EXPECT_EQ(device_->Release(), 0u) << "the map leaked device objects";
    }
    if (d3d_)
        d3d_->Release();
    MapStateTest::TearDown();
}
