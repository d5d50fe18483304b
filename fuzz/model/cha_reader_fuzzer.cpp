// Reads arbitrary bytes as a .cha file, then runs the normal computation on what was read.
#include "CSR_MeshData.h"
#include "ModelFileReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CSR_MeshData mesh;
    ModelFileReader reader;
    reader.Attach(data, size);
    if (ReadChaContents(&mesh, &reader) == 1) {
        mesh.ComputeNormals();
        for (size_t i = 0; i < mesh.Objects.size(); ++i)
            ComputeGroupBounds(&mesh, i);
    }
    return 0;
}
