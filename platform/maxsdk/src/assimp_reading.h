// The steps of loading a host scene with Assimp that the reading, the checks and the conversion
// share.
#pragma once

#include <maxsdk/scene.h>

#include <memory>
#include <string>

struct aiScene;
namespace Assimp {
class Importer;
}

namespace sc::maxsdk {

// The file read and checked by `importer` the way the scene is built from: null with the reason
// in `why` when it is refused.
const aiScene *ReadCheckedScene(Assimp::Importer &importer, const std::string &path, std::string &why);

// Names every diffuse texture the scene holds by its index ("*0").
void NameEmbeddedTextures(const aiScene &ai);

// The host scene built from a scene read from `path`.
std::unique_ptr<Scene> BuildScene(const aiScene &ai, const std::string &path);

} // namespace sc::maxsdk
