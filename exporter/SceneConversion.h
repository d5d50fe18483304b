// How the exporter sees the host scene: conversion to the engine's axes and time base, the node
// tests, bones in a fixed order, bone sampling, vertices split per texture vertex, skin weights.
#pragma once

#include "BoneRecord.h"
#include "ExportVertex.h"
#include "SplitVertexList.h"

#include <maxsdk/max.h>

#include <array>
#include <cstdint>
#include <vector>

using FaceCorners = std::array<uint32_t, 3>;

// Engine axes: a host point (x, y, z) becomes (x, -z, -y); a rotation (x, y, z, w) becomes
// (-x, z, y, w). The matrix form is P * M * P with P the point conversion.
void ConvertPoint(Point3 &p);
void ConvertQuat(Quat &q);
void ConvertMatrix(Matrix3 &m);
// ConvertMatrix of a copy as 16 floats, row-major, last column (0, 0, 0, 1).
void MatrixToEngine4x4(const Matrix3 &m, float out[16]);

// Time base: milliseconds from the host's 4800 ticks per second and back (truncated), and the
// sample period trunc(1000 / frames per second), at least 1 ms.
uint32_t MsFromTicks(TimeValue ticks);
TimeValue TicksFromMs(uint32_t ms);
uint32_t SamplePeriod();

// Node tests (null nodes answer false). The object is the node's world state at time 0.
bool IsTargetCamera(INode *node);
bool IsExportableMesh(INode *node);
bool HasMaterial(INode *node);
bool IsLightNode(INode *node);
bool IsBoneNode(INode *node);

// Bones in bone order: a node before its children, children in the host's order.
int CountBones(INode *node);
int CountBoneChildren(INode *node);
void CollectBones(INode *node, std::vector<INode *> &bones);
// The point a scene with bones is written around (engine axes): the mean of its bones' bind
// positions, as the bone records take them; (0, 0, 0) for a scene without bones. Skinned meshes
// are drawn from their positions as written, so a skin modelled far from the scene's origin
// would otherwise lie far from the item that shows it.
Point3 SkeletonCentre(INode *root);
// The inverse bind matrix (engine form, translation in the fourth row) of a skin moved by
// -offset: what the moved positions need to give the same skinned points, moved likewise.
void MoveInverseBind(float matrix[16], const Point3 &offset);
INode *GetBoneByIndex(INode *root, int n);
int GetBoneIndex(INode *root, INode *node, int &counter);
int GetBoneIndex(INode *root, INode *node);
// The node transform without scale, and without a mirror (its x axis turned back then).
Matrix3 GetNoScaleNodeTM(INode *node, TimeValue ticks);

// The render mesh of the node's world state at time 0 (null when none), copied.
bool GetRenderMeshCopy(INode *node, Mesh &out);
// True when the mesh's texture vertices take part in the split.
bool HasTextureVertices(const Mesh &mesh);
// True when a corner of the mesh has a vertex colour other than white.
bool HasVertexColours(const Mesh &mesh);
// Output vertex count after the split per texture vertex (the vertex count without them).
uint32_t CountSplitVertices(const Mesh &mesh);
// Splits the mesh: n output vertices (positions transformed by tm and converted, normals
// converted), one list per texture vertex, faces as output vertex indexes. withNormals false
// leaves the normals zero.
void BuildVertexTable(Mesh &mesh, const Matrix3 &tm, uint32_t n, std::vector<ExportVertex> &vertices,
                      std::vector<SplitVertexList> &lists, std::vector<FaceCorners> &faces,
                      bool withNormals = true);
void BuildSkinVertexTable(Mesh &mesh, const Matrix3 &tm, uint32_t n, std::vector<ExportVertex> &vertices,
                          std::vector<SplitVertexList> &lists, std::vector<FaceCorners> &faces);
// The lists BuildVertexTable gives, without the vertices and faces.
void BuildSplitLists(const Mesh &mesh, std::vector<SplitVertexList> &lists);
// For each source vertex, its other output copies.
void MapSplitCopies(uint32_t vertexCount, const std::vector<SplitVertexList> &lists,
                    std::vector<std::vector<uint32_t>> &copies);
void ComputeMeshBounds(const Mesh &mesh, const Matrix3 &tm, Point3 &centre, Point3 &max, Point3 &min);
bool IsMirrored(const Matrix3 &tm);
// An up vector for a camera at position looking at target (both in engine axes).
Point3 CameraUpVector(const Point3 &position, const Point3 &target);

// Skin.
Modifier *FindPhysiqueModifier(INode *node);
void ReadSkinWeights(INode *node, INode *root, std::vector<BoneRecord> &bones);
int BuildBoneHierarchy(INode *node, INode *root, int parent, std::vector<BoneRecord> &bones);
uint32_t SampleBoneKeys(INode *root, TimeValue start, TimeValue end, uint32_t period,
                        std::vector<BoneRecord> &bones);
// The bind positions SampleBoneKeys gives the records, without sampling keys.
void SampleBindPositions(INode *root, std::vector<BoneRecord> &bones);
void SpreadWeightsToCopies(int boneCount, std::vector<BoneRecord> &bones,
                           const std::vector<std::vector<uint32_t>> &copies);
