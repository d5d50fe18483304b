// Shared helpers of the editor's tests: a Qt application on the offscreen platform, a
// private working folder per test, and file bytes.
#pragma once

#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Creates the one QApplication of the test process (offscreen, registry in a private folder).
void EnsureApp();

// Runs each test in its own empty working folder, which is removed afterwards.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    QString Path(const QString &relative) const;

    QTemporaryDir dir_;
    QString previous_;
};

// Saves a picture of the window under the name into the folder $RW_SHOTS, when that is set.
void SaveShot(QWidget &window, const QString &name);

std::vector<unsigned char> ReadBytes(const QString &path);
void WriteBytes(const QString &path, const std::vector<unsigned char> &bytes);

// Little-endian pieces for expected file contents.
void PutInt32(std::vector<unsigned char> &out, int32_t v);
void PutFloat(std::vector<unsigned char> &out, float v);
void PutCounted(std::vector<unsigned char> &out, const std::u16string &s);
