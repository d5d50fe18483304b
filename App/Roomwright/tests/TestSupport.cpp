/*
 * Gives the tests one shared application and a temporary working folder, and reads and builds file
 * bytes. The application is made on first use and kept, while SetUp and TearDown move the process
 * into the folder and back. PutFloat and PutCounted build on PutInt32, so they share its byte
 * order.
 */
#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstring>

void EnsureApp() {
    static QApplication *app = nullptr;
    if (app)
        return;
    // Has to come before the constructor below, which picks the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QTemporaryDir registry;
    qputenv("SC_REGISTRY_DIR", registry.path().toUtf8());
    // QApplication keeps a reference to argc, and argv must stay valid too, so these outlive the
    // call.
    static int argc = 1;
    static char name[] = "roomwright_tests";
    static char *argv[] = {name, nullptr};
    app = new QApplication(argc, argv);
}

void WorkFolderTest::SetUp() {
    EnsureApp();
    ASSERT_TRUE(dir_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir_.path()));
}

void WorkFolderTest::TearDown() {
    // Leaves the folder before dir_ is destroyed and removes it.
    QDir::setCurrent(previous_);
}

QString WorkFolderTest::Path(const QString &relative) const {
    return dir_.filePath(relative);
}

void SaveShot(QWidget &window, const QString &name) {
    const QString dir = QString::fromUtf8(qgetenv("RW_SHOTS"));
    if (!dir.isEmpty())
        window.grab().save(QDir(dir).filePath(name));
}

std::vector<unsigned char> ReadBytes(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    return std::vector<unsigned char>(data.begin(), data.end());
}

void WriteBytes(const QString &path, const std::vector<unsigned char> &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
}

void PutInt32(std::vector<unsigned char> &out, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Lowest byte first on any host: -2 is 0xFFFFFFFE and gives FE FF FF FF.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(u >> (8 * i)));
}

void PutFloat(std::vector<unsigned char> &out, float v) {
    int32_t bits;
    std::memcpy(&bits, &v, 4);
    PutInt32(out, bits);
}

void PutCounted(std::vector<unsigned char> &out, const std::u16string &s) {
    // Counts UTF-16 units, not bytes: "ab" gives 02 00 00 00 61 00 62 00.
    PutInt32(out, static_cast<int32_t>(s.size()));
    for (char16_t u : s) {
        out.push_back(static_cast<unsigned char>(u & 0xFF));
        out.push_back(static_cast<unsigned char>(u >> 8));
    }
}
