// Support shared by the map tests: a clean process state per test and the map engine's
// diagnostics made visible.
#pragma once

#include "MapCommon.h"
#include "MapMemory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Records every diagnostic the map code formats while it lives.
class DiagnosticCapture {
public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    const std::vector<std::string>& Messages() const;
    bool Contains(const std::string& text) const;
    void Clear();
};

// Base of map tests: the process-wide arenas are released and the area file handles closed
// before and after each test.
class MapStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};
