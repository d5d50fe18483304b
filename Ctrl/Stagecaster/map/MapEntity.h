// The entities of a map's entity text, linked into a small sector tree by the leaves, areas and
// clusters their boxes touch.
#pragma once

#include "Collision.h"

#include <base/collections.h>

#include <cstdint>

constexpr int MAX_MAP_ENTITIES = 1024;
constexpr int MAX_ENTITY_CLUSTERS = 16;
constexpr int SECTOR_NODES = 64;
constexpr int SECTOR_DEPTH = 4;
constexpr int MAX_MODEL_TEXT = 512;

struct SectorNode;

struct MapEntity {
    int32_t Number = 0;
    float TrajectoryBase[3] = {};
    float Origin[3] = {};
    int32_t ModelIndex = 0;
    int32_t Solid = 0;
    bool Linked = false;
    int32_t LinkCount = 0;
    bool BrushModel = false;
    float Mins[3] = {};
    float Maxs[3] = {};
    int32_t Contents = 0;
    float AbsMin[3] = {};
    float AbsMax[3] = {};
    float CurrentOrigin[3] = {};
    float CurrentAngles[3] = {};
};

struct EntitySectorLink {
    SectorNode *Sector = nullptr;
    EntitySectorLink *Next = nullptr;
    int32_t NumClusters = 0;
    int32_t Clusters[MAX_ENTITY_CLUSTERS] = {};
    int32_t LastCluster = 0;
    int32_t Area1 = -1;
    int32_t Area2 = -1;
};

struct SectorNode {
    int32_t Axis = -1;
    float Dist = 0;
    SectorNode *Children[2] = {};
    EntitySectorLink *Entities = nullptr;
};

// The process-wide entity list (owned records) and the link records and sector tree beside it.
CPtrArray &GetMapEntityList();
EntitySectorLink *GetEntityLinks();
SectorNode *GetSectorNodes();
MapEntity *GetMapEntity(int32_t index);

// Rebuilds the list and the tree from the world's entity text. False (the list emptied) for an
// entity text with more entities than the list holds.
bool LinkMapEntities(CollisionModel &model);
void SetEntityModel(const MapEntity &entityTemplate, const char *modelText, CollisionModel &model);
void LinkEntity(MapEntity &entity, CollisionModel &model);
void UnlinkEntity(MapEntity &entity);
SectorNode *CreateSectorTree(int32_t depth, const float mins[3], const float maxs[3], SectorNode *node);
// Records in the collision model the last entity whose brush model holds `eye`.
void FindTouchedEntity(BspWorld &world, const float eye[3]);
// Number of entity blocks the last LinkMapEntities read (the world entity included).
int32_t GetMapEntityCount();
// Deletes every entity and empties the list.
void ClearMapEntities();
