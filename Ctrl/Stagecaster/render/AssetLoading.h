// The loaders that turn the model files a space names into the renderer's assets: a .cha mesh,
// an .ani bone animation attached to a mesh, and an .obj object animation copied into a mesh's
// first object. The callers build the full paths.
#pragma once

#include <string>

class CSR_CharacterRender;
class CSR_MeshData;
class CSR_ObjAnimation;
struct BoneAnimationSet;

// The mesh of a .cha file with every object's DrawKind set (0 background, 1 item), or null when
// the file is missing, unreadable, or has an object too large for 16-bit indices (a message box
// says so). The caller owns the mesh until it hands it to the renderer. A file read once is kept
// in memory while it stays unchanged, so many items of one mesh file read it once.
CSR_MeshData *LoadChaMesh(const std::wstring &path, int drawKind);
// The bone animation of an .ani file attached to the mesh, or null when the file cannot be read
// or the mesh does not take it (bone counts differ). The caller frees the set.
BoneAnimationSet *LoadAniAnimation(CSR_MeshData *mesh, const std::wstring &path);
void FreeAniAnimation(BoneAnimationSet *set);
// The object animation of an .obj file, its keys copied into the mesh's first object relative to
// its first key through the view; null, and every object's keys cleared, when the file is bad.
CSR_ObjAnimation *LoadObjAnimation(CSR_CharacterRender *render, CSR_MeshData *mesh, const std::wstring &path);

// A file the space refuses is told to the user as a damaged one is, in a message box:
// "The <what> <path> is not loaded: <why>." (`what`: "mesh", "texture", "animation", "particle
// script", "map"...).
void ReportRefusedFile(const wchar_t *what, const std::wstring &path, const std::wstring &why);
// Why the file at the path cannot be read as a file (it is missing, a folder, a device or pipe,
// or unreadable), or empty when it is a regular file that can be read. Nothing is opened.
std::wstring WhyNotAFile(const std::wstring &path);
// The reason given for a name refused before the file system is asked: one with a NUL character
// in it, or one that does not lie in the style's folder.
std::wstring WhyNameRefused(const std::wstring &path);
