// Finding the image files a scene's materials name, the way the scene's format names them.
#pragma once

#include <string>

namespace sc::maxsdk {

// The absolute path of the file that `name` (a texture name read from the scene file at
// `scenePath`) stands for, or empty when there is none. Only the scene's folder and the folders
// below it are looked in: a name that climbs out of it ("..") or is absolute (a path of the machine
// the scene was made on, "D:\maps\wood.jpg") is looked for by its file name alone. Letter case is
// ignored where the exact name is missing, a name without an extension (a shader name) is tried
// with the usual image extensions, and a stand-in name of the scene library ("$texture_dummy.bmp",
// given to a model file that lists no skin) finds the image beside the model named after it
// (sydney.md2: sydney.bmp, else the first image whose name begins with the model's, faerie2.bmp).
std::string FindSceneTexture(const std::string &scenePath, const std::string &name);

// The name to keep for a texture of the scene at `scenePath` that was not found: the scene's own
// name, or its file name alone when the scene gives an absolute path (so that no caller takes it
// for a found file); for a stand-in name, the image named after the model that was looked for
// (sydney.bmp).
std::string UnfoundTextureName(const std::string &scenePath, const std::string &name);

} // namespace sc::maxsdk
