// One vertex as the model file holds it: position, normal and texture coordinates.
#pragma once

struct ExportVertex {
    float x = 0, y = 0, z = 0;
    float nx = 0, ny = 0, nz = 0;
    float u = 0, v = 0;
};
