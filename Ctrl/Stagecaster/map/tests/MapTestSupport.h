// Support shared by the map tests: a clean process state per test and the map engine's
// diagnostics made visible.
#pragma once

#include "MapCommon.h"
#include "MapMemory.h"

#include <gtest/gtest.h>

struct IDirect3D9;
struct IDirect3DDevice9;

#include <cstdint>
#include <string>
#include <vector>

// Records every diagnostic the map code formats while it lives.
class DiagnosticCapture {
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture &) = delete;
    DiagnosticCapture &operator=(const DiagnosticCapture &) = delete;

    const std::vector<std::string> &Messages() const;
    bool Contains(const std::string &text) const;
    void Clear();
};

// A solid image file of one colour, as JPEG or TGA.
std::string SolidImageFile(bool jpeg, int width, int height, uint8_t r, uint8_t g, uint8_t b);

// Base of map tests: the process-wide arenas are released and the area file handles closed
// before and after each test.
class MapStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Map tests on a headless device; the device must have no object left when the test ends.
class MapDeviceTestBase : public MapStateTest {
protected:
    void SetUp() override;
    void TearDown() override;

    IDirect3D9 *d3d_ = nullptr;
    IDirect3DDevice9 *device_ = nullptr;
    int windowTag_ = 0;
};
