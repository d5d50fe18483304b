/*
 * Reads the world's entity text into a process-wide list of records and files each one by the
 * space its box covers. LinkMapEntities drives the load: it resets the links and the sector tree,
 * fills the list with blank records, then copies every finished block into the record of its
 * number and links it. A block with a model is linked again by SetEntityModel once its bounds are
 * known. Link records stand beside the entities, found by entity number, and form the list that
 * hangs on each sector. FindTouchedEntity later runs over the finished list without using the
 * tree.
 */
#include "MapEntity.h"

#include "MapCommon.h"
#include "MapShader.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Indexed by MapEntity::Number, so a number must be set and below MAX_MAP_ENTITIES before an
// entity is linked or unlinked.
EntitySectorLink g_links[MAX_MAP_ENTITIES];
SectorNode g_sectors[SECTOR_NODES];
// Next free node of g_sectors. Node 0 is the root, so a rebuild starts this at 1.
int32_t g_sectorCount = 0;
int32_t g_entityCount = 0;

int32_t ClampByte(float v) {
    // Written as a negated comparison so that NaN also gives 1. A value of 0 gives 1, 7.9 gives 7
    // and 300 gives 255.
    if (!(v >= 1.0f))
        return 1;
    if (v > 255.0f)
        return 255;
    return static_cast<int32_t>(v);
}

// Three numbers separated by blanks; missing ones read as 0.
void ReadVector(const char *text, float out[3]) {
    const char *p = text;
    for (int k = 0; k < 3; ++k) {
        out[k] = TextToFloat(p);
        while (*p && *p != ' ')
            ++p;
        while (*p == ' ')
            ++p;
    }
}

} // namespace

CPtrArray &GetMapEntityList() {
    static CPtrArray list;
    return list;
}

EntitySectorLink *GetEntityLinks() {
    return g_links;
}
SectorNode *GetSectorNodes() {
    return g_sectors;
}
int32_t GetMapEntityCount() {
    return g_entityCount;
}

MapEntity *GetMapEntity(int32_t index) {
    return static_cast<MapEntity *>(GetMapEntityList().GetAt(index));
}

// Ends the life of every pointer got from GetMapEntity, and of the one FindTouchedEntity stored in
// the collision model.
void ClearMapEntities() {
    CPtrArray &list = GetMapEntityList();
    for (INT_PTR i = 0; i < list.GetSize(); ++i)
        delete static_cast<MapEntity *>(list.GetAt(i));
    list.RemoveAll();
    g_entityCount = 0;
}

// Splits the longer of x and y in the middle and never z; a box of 100 by 60 from the origin
// splits x at 50. Depths 0 to 3 make 15 split nodes and 16 leaves, 31 of the 64 nodes. A
// SECTOR_DEPTH of 5 would need 63 and still fit, while 6 would need 127.
SectorNode *CreateSectorTree(int32_t depth, const float mins[3], const float maxs[3], SectorNode *node) {
    float size[3] = {maxs[0] - mins[0], maxs[1] - mins[1], maxs[2] - mins[2]};
    node->Axis = size[0] > size[1] ? 0 : 1;
    node->Dist = 0.5f * (maxs[node->Axis] + mins[node->Axis]);
    SectorNode *first = &g_sectors[g_sectorCount++];
    SectorNode *second = &g_sectors[g_sectorCount++];
    node->Children[0] = first;
    node->Children[1] = second;
    if (depth == SECTOR_DEPTH - 1) {
        for (SectorNode *leaf : {first, second}) {
            // LinkEntity's descent stops on -1. It has to be set here, because the zeroed node
            // array would read as a split on x.
            leaf->Axis = -1;
            leaf->Children[0] = leaf->Children[1] = nullptr;
        }
        return node;
    }
    float mid[2][3];
    std::memcpy(mid[0], mins, sizeof(mid[0]));
    std::memcpy(mid[1], maxs, sizeof(mid[1]));
    mid[0][node->Axis] = node->Dist; // upper half: from the split up
    CreateSectorTree(depth + 1, mid[0], maxs, first);
    mid[1][node->Axis] = node->Dist; // lower half: up to the split
    CreateSectorTree(depth + 1, mins, mid[1], second);
    return node;
}

void UnlinkEntity(MapEntity &entity) {
    entity.Linked = false;
    EntitySectorLink &link = g_links[entity.Number];
    SectorNode *sector = link.Sector;
    if (!sector)
        return;
    // Walking by the address of each pointer lets the first link and a later one be removed the
    // same way.
    for (EntitySectorLink **p = &sector->Entities; *p; p = &(*p)->Next) {
        if (*p == &link) {
            *p = link.Next;
            break;
        }
    }
    link.Sector = nullptr;
    link.Next = nullptr;
}

// Works out the entity's solid code, box, areas and clusters, then hangs it on a sector. An entity
// already linked is taken out first, so this also serves after a move or a change of model.
void LinkEntity(MapEntity &entity, CollisionModel &model) {
    EntitySectorLink &link = g_links[entity.Number];
    if (entity.Linked)
        UnlinkEntity(entity);
    if (entity.BrushModel) {
        entity.Solid = 0xFFFFFF;
    } else if (entity.Contents & 0x2000001) {
        int32_t i = ClampByte(entity.Maxs[0]);
        int32_t j = ClampByte(-entity.Mins[2]);
        // Packs the box into three bytes; the 32 added lets a top somewhat below the origin be
        // stored. Maxs x 15, Mins z -24 and Maxs z 32 give 15, 24 and 64, packed as 0x40180F.
        int32_t k = ClampByte(entity.Maxs[2] + 32);
        entity.Solid = k << 16 | j << 8 | i;
    } else {
        entity.Solid = 0;
    }
    bool turned = entity.CurrentAngles[0] || entity.CurrentAngles[1] || entity.CurrentAngles[2];
    if (entity.BrushModel && turned) {
        // A turned model gets a cube of its bounding radius, which holds it at any rotation, so
        // the box need not be worked out from the angles.
        float r = RadiusFromBounds(entity.Mins, entity.Maxs);
        for (int k = 0; k < 3; ++k) {
            entity.AbsMin[k] = entity.CurrentOrigin[k] - r;
            entity.AbsMax[k] = entity.CurrentOrigin[k] + r;
        }
    } else {
        for (int k = 0; k < 3; ++k) {
            entity.AbsMin[k] = entity.CurrentOrigin[k] + entity.Mins[k];
            entity.AbsMax[k] = entity.CurrentOrigin[k] + entity.Maxs[k];
        }
    }
    // The margin gives even a point entity a box with volume: at x = 10 it spans 9 to 11.
    for (int k = 0; k < 3; ++k) {
        entity.AbsMin[k] -= 1;
        entity.AbsMax[k] += 1;
    }
    link.NumClusters = 0;
    link.LastCluster = 0;
    link.Area1 = link.Area2 = -1;

    int32_t leafs[LEAF_LIST_ENTITY_LINK];
    LeafList list;
    list.MaxCount = LEAF_LIST_ENTITY_LINK;
    list.List = leafs;
    std::memcpy(list.Bounds[0], entity.AbsMin, sizeof(list.Bounds[0]));
    std::memcpy(list.Bounds[1], entity.AbsMax, sizeof(list.Bounds[1]));
    BoxLeafs(model, list, 0);
    // A box that reaches no leaf leaves the entity unlinked, with the cluster and area fields just
    // reset.
    if (list.Count == 0)
        return;
    const BspWorld &world = *model.World;
    for (int32_t i = 0; i < list.Count; ++i) {
        int32_t area = world.Leafs[leafs[i]].Area;
        if (area == -1)
            continue;
        // Leaves in areas 3, 3, 5 give Area1 = 3 and Area2 = 5. Only two areas are kept, so a
        // further one replaces Area2.
        if (link.Area1 == -1 || link.Area1 == area)
            link.Area1 = area;
        else
            link.Area2 = area;
    }
    int32_t i = 0;
    for (; i < list.Count; ++i) {
        int32_t cluster = world.Leafs[leafs[i]].Cluster;
        if (cluster == -1)
            continue;
        // Repeated clusters are not merged and each takes a slot. The loop breaks only when one
        // more turns up after all 16 are used.
        if (link.NumClusters == MAX_ENTITY_CLUSTERS)
            break;
        link.Clusters[link.NumClusters++] = cluster;
    }
    // Stopping early means the cluster list is incomplete; LastCluster then holds the cluster of
    // the last leaf, and otherwise stays 0.
    if (i != list.Count)
        link.LastCluster = world.Leafs[list.LastLeaf].Cluster;

    ++entity.LinkCount;
    SectorNode *node = &g_sectors[0];
    // Goes down while the box lies wholly on one side and stops at the node it straddles. With a
    // split at 50, a box from 60 to 70 goes to child 0 and one from 45 to 55 stays.
    while (node->Axis != -1) {
        if (entity.AbsMin[node->Axis] > node->Dist)
            node = node->Children[0];
        else if (entity.AbsMax[node->Axis] < node->Dist)
            node = node->Children[1];
        else
            break;
    }
    link.Sector = node;
    link.Next = node->Entities;
    node->Entities = &link;
    entity.Linked = true;
}

void SetEntityModel(const MapEntity &entityTemplate, const char *modelText, CollisionModel &model) {
    MapEntity *entity = GetMapEntity(entityTemplate.Number);
    // The first character is a marker and is skipped, so "*3" names model 3.
    entity->ModelIndex = modelText[0] ? TextToInt(modelText + 1) : 0;
    const BspWorld &world = *model.World;
    // A number the world has no model for leaves the entity as LinkMapEntities linked it, without
    // bounds.
    if (entity->ModelIndex >= 0 && entity->ModelIndex < static_cast<int32_t>(world.Models.size())) {
        const BspModel &m = world.Models[entity->ModelIndex];
        entity->BrushModel = true;
        entity->Contents = -1;
        std::memcpy(entity->Mins, m.Mins, sizeof(entity->Mins));
        std::memcpy(entity->Maxs, m.Maxs, sizeof(entity->Maxs));
        LinkEntity(*entity, model);
    }
}

bool LinkMapEntities(CollisionModel &model) {
    const BspWorld &world = *model.World;
    std::memset(static_cast<void *>(g_sectors), 0, sizeof(g_sectors));
    for (EntitySectorLink &link : g_links)
        link = EntitySectorLink{};
    g_sectorCount = 1;
    // The tree spans the world model; nothing queries it, so any box serves.
    float mins[3] = {}, maxs[3] = {};
    if (!world.Models.empty()) {
        std::memcpy(mins, world.Models[0].Mins, sizeof(mins));
        std::memcpy(maxs, world.Models[0].Maxs, sizeof(maxs));
    }
    CreateSectorTree(0, mins, maxs, &g_sectors[0]);

    ClearMapEntities();
    CPtrArray &list = GetMapEntityList();
    // The list is filled up front so that every block number below the limit has a record; those
    // past the last block stay blank.
    for (int i = 0; i < MAX_MAP_ENTITIES; ++i)
        list.Add(new MapEntity);

    MapEntity entityTemplate;
    std::string modelText;
    std::string key;
    bool isKey = true;
    int32_t d = 0;
    const char *text = world.EntityText.c_str();
    for (;;) {
        const char *token = ParseToken(text);
        // An empty value also gives an empty token, so the text must be null as well before the
        // loop ends.
        if (!text && !token[0])
            break;
        if (token[0] == '{' && !token[1])
            continue;
        if (token[0] == '}' && !token[1]) {
            if (d >= MAX_MAP_ENTITIES) {
                // More entities than the list holds: the load ends here.
                ClearMapEntities();
                return false;
            }
            // Block 0 is the world entity: it is counted, but its record is not filled from the
            // template.
            if (d >= 1) {
                entityTemplate.Number = d;
                MapEntity *entity = GetMapEntity(d);
                *entity = entityTemplate;
                LinkEntity(*entity, model);
            }
            // Comes after the copy above, which would otherwise overwrite the bounds and model
            // number set in the record.
            if (!modelText.empty())
                SetEntityModel(entityTemplate, modelText.c_str(), model);
            // A fresh template keeps the next block from inheriting this one's origin.
            entityTemplate = MapEntity{};
            modelText.clear();
            g_entityCount = ++d;
            continue;
        }
        if (isKey) {
            // Copied, because reading the value overwrites the token buffer.
            key = token;
        } else if (key == "origin") {
            float v[3];
            ReadVector(token, v);
            std::memcpy(entityTemplate.TrajectoryBase, v, sizeof(v));
            std::memcpy(entityTemplate.Origin, v, sizeof(v));
            std::memcpy(entityTemplate.CurrentOrigin, v, sizeof(v));
        } else if (key == "model") {
            modelText.assign(token, strnlen(token, MAX_MODEL_TEXT));
        }
        isKey = !isKey;
    }
    return true;
}

// Traces from the eye to itself with an empty box, so nonzero contents mean the eye is inside the
// model. With no match TouchedEntity keeps its earlier value, so a caller that needs "none" clears
// it first.
void FindTouchedEntity(BspWorld &world, const float eye[3]) {
    CPtrArray &list = GetMapEntityList();
    static const float zero[3] = {0, 0, 0};
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
        MapEntity *entity = static_cast<MapEntity *>(list.GetAt(i));
        // A trace against a model the map does not have (a point entity's) tests nothing.
        const int32_t model = entity->BrushModel ? entity->ModelIndex : BOX_MODEL_NONE;
        if (model != 0 && (model < 0 || model >= static_cast<int32_t>(world.Models.size())))
            continue;
        TraceResult result;
        BoxTrace(result, entity->CurrentAngles, world.Collision, zero, zero, eye, eye,
                 entity->BrushModel ? entity->ModelIndex : BOX_MODEL_NONE, entity->CurrentOrigin);
        if (result.Contents != 0)
            world.Collision.TouchedEntity = entity;
    }
}
