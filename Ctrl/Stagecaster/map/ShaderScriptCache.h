// The parsed shader scripts of each style, kept from one map load to the next together with the
// image records they point at (without textures or other device objects): a style's scripts are
// parsed again only when its scripts folder holds other files or a file's bytes changed.
#pragma once

#include "ShaderManager.h"

#include <memory>

// At most this many styles are kept; the one given back longest ago goes first.
constexpr size_t MAX_KEPT_STYLES = 4;

// Moves the kept scripts parsed from exactly these sources into the manager (whose Files must be
// empty): the image registry then holds their records, the built-in images have their textures on
// `device`, and the shader tables the sun direction the scripts set. False when none are kept.
bool TakeKeptShaderScripts(ShaderManager &manager, const StyleScriptSources &sources,
                           IDirect3DDevice9 *device);
// Notes what the manager's just parsed scripts came from, with the sun direction they left.
void NoteParsedShaderScripts(ShaderManager &manager, std::unique_ptr<StyleScriptSources> sources);
// Keeps the manager's scripts when they came from noted sources and the registry still holds their
// records unchanged: every texture and device object is released and the registry is left empty.
// Otherwise the scripts are freed and the registry left as it is. The manager's Files are empty after.
void GiveBackShaderScripts(ShaderManager &manager);
// How many styles are kept, and dropping them all.
size_t KeptStyleCount();
void ForgetKeptShaderScripts();
