// The renderer's render-item cache as the space empties it: on clearing and when the device goes.
#pragma once

class CSR_CharacterRender;

// Frees every render record by its kind (Back maps unloaded, meshes and records deleted) and
// empties the cache.
void EmptyRenderCache(CSR_CharacterRender &render);
