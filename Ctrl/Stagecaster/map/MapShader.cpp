/*
 * Deleting a script file also destroys the shaders it owns.
 */
#include "MapShader.h"

MapShader *ConstructMapShader() {
    return new MapShader;
}

void DestroyMapShader(MapShader *shader) {
    delete shader;
}

void FreeShaderScriptFile(ShaderScriptFile *file) {
    delete file;
}
