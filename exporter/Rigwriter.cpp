/*
 * Runs an export from the options dialog to the finished file. DoExport picks the type from the
 * file name, opens the output, runs the matching exporter and then commits or discards the result.
 * The Write methods all funnel through PutBytes, which gathers bytes in pending_ and passes them
 * to output_ in blocks. Errors aren't returned by each write: writeFailed_ and nonFinite_ remember
 * them until CloseOutput decides whether the file is kept.
 */
#include "Rigwriter.h"

#include "PluginModule.h"
#include "Resource.h"
#include "SceneConversion.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

const char *const kExtensions[] = {"CHA", "ANI", "CAM", "OBJ"};
const char *const kFileKinds[] = {"CHA", "ANI", "CAM", "OBJ"};

DWORD ProgressCallback(LPVOID) {
    return 0;
}

void Message(const char *text) {
    MessageBoxA(nullptr, text, nullptr, MB_OK);
}

} // namespace

int FileTypeFromName(const char *path) {
    if (!path || !*path)
        return EXPORT_NONE;
    // The extension is what follows the last dot of the file name (not of a directory).
    const char *name = path;
    // Moves name past each separator, so a dot in a directory doesn't count: "a.cha/model" leaves
    // "model", which has no extension and gives EXPORT_NONE.
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':')
            name = p + 1;
    const char *dot = std::strrchr(name, '.');
    if (!dot)
        return EXPORT_NONE;
    static const char *const kDotted[] = {".cha", ".ani", ".cam", ".obj"};
    // The index found is returned as the type, so kDotted, kFileKinds and the EXPORT_ values must
    // keep the same order. The comparison ignores case.
    for (int i = 0; i < 4; ++i)
        if (strcasecmp(dot, kDotted[i]) == 0)
            return i;
    return EXPORT_NONE;
}

Rigwriter::Rigwriter() = default;

Rigwriter::~Rigwriter() {
    materials.clear();
}

int Rigwriter::ExtCount() {
    return 4;
}

const char *Rigwriter::Ext(int n) {
    return n >= 0 && n < 4 ? kExtensions[n] : "";
}

const char *Rigwriter::LongDesc() {
    return GetString(IDS_LIBDESCRIPTION);
}

const char *Rigwriter::ShortDesc() {
    return GetString(IDS_CLASS_NAME);
}

const char *Rigwriter::AuthorName() {
    return "KERV";
}

const char *Rigwriter::CopyrightMessage() {
    return GetString(IDS_COPYRIGHT);
}

const char *Rigwriter::OtherMessage1() {
    return GetString(IDS_CONTACT);
}

const char *Rigwriter::OtherMessage2() {
    return GetString(IDS_WEBPAGE);
}

unsigned int Rigwriter::Version() {
    return 201;
}

void Rigwriter::ShowAbout(HWND) {}

BOOL Rigwriter::SupportsOptions(int, DWORD) {
    return TRUE;
}

// Clears the error flags, buffered bytes and warnings left by an earlier export before opening;
// otherwise an old failure would spoil the new file.
bool Rigwriter::OpenOutput(const char *path) {
    writeFailed_ = false;
    nonFinite_ = false;
    pending_.clear();
    pendingTextures_.clear();
    warnings_.clear();
    outputPath_ = path ? path : "";
    return path && output_.Open(std::string_view(path));
}

bool Rigwriter::CloseOutput(bool keep) {
    // The engine refuses a file with a coordinate that is not a finite number: none is kept.
    bool ok = keep && !writeFailed_ && !nonFinite_ && output_.IsOpen();
    // PutBytes only flushes full blocks, so the tail of the file is still in pending_ and has to
    // be written before Commit.
    if (ok && !pending_.empty())
        ok = output_.Write(pending_);
    pending_.clear();
    if (ok)
        ok = output_.Commit();
    output_.Discard();
    return ok;
}

int Rigwriter::DoExport(const char *name, ExpInterface *expInterface, Interface *hostInterface,
                        BOOL suppressPrompts, DWORD) {
    if (suppressPrompts)
        return 0;
    DialogBoxParamA(ModuleInstance(), MAKEINTRESOURCEA(IDD_PANEL), GetActiveWindow(), ExportOptionsProc,
                    reinterpret_cast<LPARAM>(this));

    // The type is known before the file is touched: an unknown one leaves any file alone.
    int type = FileTypeFromName(name);
    if (type == EXPORT_NONE) {
        Message("Unknown file type: the exporter writes .cha, .ani, .cam and .obj files.");
        return 0;
    }
    if (!OpenOutput(name)) {
        Message("Couldn't open file for writing.");
        return 0;
    }

    ei = expInterface;
    ip = hostInterface;
    char title[64];
    std::snprintf(title, sizeof(title), "Exporting to %s File: ...", kFileKinds[type]);
    ip->ProgressStart(title, TRUE, ProgressCallback, nullptr);
    bool ok = false;
    switch (type) {
    case EXPORT_CHA:
        ok = ExportCha();
        break;
    case EXPORT_ANI:
        ok = ExportAni();
        break;
    case EXPORT_CAM:
        ok = ExportCam();
        break;
    case EXPORT_OBJ:
        ok = ExportObj();
        break;
    }
    ip->ProgressEnd();
    // Tested before CloseOutput and turned into ok = false, so the user gets this message and not
    // the one about a full disk as well.
    if (ok && nonFinite_) {
        Message("A camera, light, bone or key of the scene holds a value that is not a finite number; "
                "nothing was written.");
        ok = false;
    }
    // A refused or failed export leaves whatever file was there before, whole.
    bool closed = CloseOutput(ok);
    if (ok && !closed)
        Message("Couldn't write the file completely (disk full or write error).");
    // Runs only once the main file has been committed, so a refused or failed export never reaches
    // this step.
    if (ok && closed)
        FinishModelFiles();
    return ok && closed ? 1 : 0;
}

// Counts per node, not per distinct object: a material shared by two selected nodes counts twice.
// Each non-null sub-material adds one more, so a material with three of them adds 4.
void Rigwriter::CountSelection() {
    materials.clear();
    materialCount = meshCount = cameraCount = lightCount = 0;
    int n = ip->GetSelNodeCount();
    for (int i = 0; i < n; ++i) {
        INode *node = ip->GetSelNode(i);
        if (IsTargetCamera(node))
            ++cameraCount;
        if (IsLightNode(node))
            ++lightCount;
        if (HasMaterial(node)) {
            Mtl *mtl = node->GetMtl();
            ++materialCount;
            for (int s = 0; s < mtl->NumSubMtls(); ++s)
                if (mtl->GetSubMtl(s))
                    ++materialCount;
        }
        if (IsExportableMesh(node))
            ++meshCount;
    }
}

void Rigwriter::WriteFileHeader(int type) {
    char header[64];
    std::snprintf(header, sizeof(header), "KERV %s File Ver : %f", kFileKinds[type],
                  static_cast<double>(version));
    WriteLengthString(header);
}

// Writes a 32-bit byte count and then the text without a terminator; "CHA" takes 7 bytes, and an
// empty string is just a zero count.
void Rigwriter::WriteLengthString(const std::string &text) {
    WriteU32(static_cast<uint32_t>(text.size()));
    if (!text.empty())
        PutBytes(text.data(), text.size());
}

// After the first failure every later call is dropped with written set to 0, so exporters can keep
// writing without checking each call.
void Rigwriter::PutBytes(const void *bytes, size_t n) {
    if (!output_.IsOpen() || writeFailed_) {
        written = 0;
        writeFailed_ = true;
        return;
    }
    pending_.append(static_cast<const char *>(bytes), n);
    // Counts bytes accepted into the buffer, which may not have reached output_ yet.
    written = static_cast<DWORD>(n);
    // Hand the bytes over in large blocks; a write error spoils the whole output.
    if (pending_.size() >= (1u << 16)) {
        if (!output_.Write(pending_))
            writeFailed_ = true;
        pending_.clear();
    }
}

void Rigwriter::WriteU8(uint8_t v) {
    PutBytes(&v, 1);
}

// Shifts put the low byte first whatever the machine's byte order: 0x1234 is stored as 34 12.
// WriteU32 does the same with four bytes.
void Rigwriter::WriteU16(uint16_t v) {
    uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    PutBytes(b, 2);
}

void Rigwriter::WriteU32(uint32_t v) {
    uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                    static_cast<uint8_t>(v >> 24)};
    PutBytes(b, 4);
}

void Rigwriter::WriteI32(int32_t v) {
    WriteU32(static_cast<uint32_t>(v));
}

void Rigwriter::WriteF32(float v) {
    // The value is still written, so the layout stays intact while the exporter runs on; the flag
    // makes CloseOutput refuse the file.
    if (!std::isfinite(v))
        nonFinite_ = true;
    uint32_t bits;
    // Copies the float's bit pattern unchanged, so WriteU32 can store it in the same byte order as
    // the integers.
    std::memcpy(&bits, &v, 4);
    WriteU32(bits);
}

void Rigwriter::WritePoint(const Point3 &p) {
    WriteF32(p.x);
    WriteF32(p.y);
    WriteF32(p.z);
}
