// The renderer on the test's headless device with its shaders, flat ramp and camera. Whatever the
// test's outcome, the scene, the shaders and the map's memory zones are released at the end, so
// that nothing stays on the device (the device fixture checks it).
#pragma once

#include "CSR_CharacterRender.h"
#include "RampTextures.h"
#include "d3d9_testing/device_fixture.h"
#include "map/MapMemory.h"

#include <gtest/gtest.h>

namespace sc::test {

class RendererTest : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        ASSERT_NE(device_, nullptr);
        render_.Device = device_;
        render_.WindowWidth = static_cast<uint16_t>(width_);
        render_.WindowHeight = static_cast<uint16_t>(height_);
        ASSERT_EQ(render_.CreateShaders(), 0);
        render_.FlatRamp = CreateRampTexture(device_, RAMP_FLAT);
        render_.SetupCamera();
    }
    void TearDown() override {
        if (device_) {
            UnbindDeviceObjects();
            render_.ClearScene();
            render_.ReleaseShaders();
            render_.Device = nullptr;
        }
        ReleaseHunk();
        ReleaseMainZone();
        ReleaseSmallZone();
        DeviceTest::TearDown();
    }

    CSR_CharacterRender render_{nullptr, nullptr};
};

} // namespace sc::test
