// Area-navigation data of a map (the ".aas" file beside the BSP file, identifier "EAAS", versions 4
// and 5) and the movement queries answered from it. The area code reaches files and memory only
// through its import table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct BspWorld;

constexpr int32_t AREA_FILE_IDENT = 0x53414145; // "EAAS" read as a little-endian int32
constexpr int32_t AREA_FILE_VERSION_OLD = 4;
constexpr int32_t AREA_FILE_VERSION = 5; // header stored scrambled
constexpr int AREA_LUMP_COUNT = 14;
constexpr int AREA_HEADER_SIZE = 124;
constexpr uint32_t HunkMemoryMark = 0x87654321;
constexpr uint32_t GeneralMemoryMark = 0x12345678;

// Results of LoadAreaFile.
enum AreaLoadCode : int32_t {
    AREA_LOAD_OK = 0,
    AREA_LOAD_CANNOT_OPEN = 4,
    AREA_LOAD_BAD_IDENT = 5,
    AREA_LOAD_BAD_VERSION = 6,
    AREA_LOAD_BAD_LUMP = 7,
};

// Lump numbers in file order.
enum AreaLumpIndex {
    AREALUMP_BBOXES,
    AREALUMP_VERTEXES,
    AREALUMP_PLANES,
    AREALUMP_EDGES,
    AREALUMP_EDGEINDEX,
    AREALUMP_FACES,
    AREALUMP_FACEINDEX,
    AREALUMP_AREAS,
    AREALUMP_AREASETTINGS,
    AREALUMP_REACHABILITY,
    AREALUMP_NODES,
    AREALUMP_PORTALS,
    AREALUMP_PORTALINDEX,
    AREALUMP_CLUSTERS,
};

// Presence types (bit set).
constexpr int32_t PRESENCE_NONE = 1;
constexpr int32_t PRESENCE_NORMAL = 2;
constexpr int32_t PRESENCE_CROUCH = 4;

// Area contents bits of the area settings.
constexpr int32_t AREACONTENTS_WATER = 1;
constexpr int32_t AREACONTENTS_LAVA = 2;
constexpr int32_t AREACONTENTS_SLIME = 4;
constexpr int32_t AREACONTENTS_CLUSTERPORTAL = 8;
constexpr int32_t AREACONTENTS_TELEPORTAL = 16;
constexpr int32_t AREACONTENTS_ROUTEPORTAL = 32;
constexpr int32_t AREACONTENTS_TELEPORTER = 64;
constexpr int32_t AREACONTENTS_JUMPPAD = 128;

// Map contents bits that the liquid test asks of the point-contents operation.
constexpr int32_t CONTENTS_LAVA = 0x8;
constexpr int32_t CONTENTS_SLIME = 0x10;
constexpr int32_t CONTENTS_WATER = 0x20;

// Liquid kinds reported by CheckLiquid.
constexpr int32_t LIQUID_WATER = 4;
constexpr int32_t LIQUID_SLIME = 8;
constexpr int32_t LIQUID_LAVA = 16;

// The ground test's steepness limit: the movement settings' value, 0.0 in this system.
constexpr float AREA_GROUND_STEEPNESS = 0.0f;

constexpr int AREA_TRACE_STACK = 127;
constexpr int AREA_LINE_MAX_AREAS = 20;

// Records of the file, little-endian as stored.
struct AreaBBox {
    int32_t presenceType;
    int32_t flags;
    float mins[3];
    float maxs[3];
};
struct AreaVertex {
    float point[3];
};
struct AreaPlane {
    float normal[3];
    float dist;
    int32_t type;
};
struct AreaEdge {
    int32_t v[2];
};
struct AreaFace {
    int32_t planeNum;
    int32_t faceFlags;
    int32_t numEdges;
    int32_t firstEdge;
    int32_t frontArea;
    int32_t backArea;
};
struct AreaRecord {
    int32_t areaNum;
    int32_t numFaces;
    int32_t firstFace;
    float mins[3];
    float maxs[3];
    float center[3];
};
struct AreaSettings {
    int32_t contents; // AREACONTENTS_* bits
    int32_t areaFlags;
    int32_t presenceType;
    int32_t cluster; // above 0 a cluster, below 0 the negated portal number
    int32_t clusterAreaNum;
    int32_t numReachableAreas;
    int32_t firstReachableArea;
};
struct AreaReachability {
    int32_t areaNum;
    int32_t faceNum;
    int32_t edgeNum;
    float start[3];
    float end[3];
    int32_t travelType;
    uint16_t travelTime;
    uint16_t pad;
};
// Children above 0 are node numbers, 0 is solid, below 0 the negated area number.
struct AreaNode {
    int32_t planeNum;
    int32_t children[2];
};
struct AreaPortal {
    int32_t areaNum;
    int32_t frontCluster;
    int32_t backCluster;
    int32_t clusterAreaNum[2];
};
struct AreaCluster {
    int32_t numAreas;
    int32_t numReachabilityAreas;
    int32_t numPortals;
    int32_t firstPortal;
};

static_assert(sizeof(AreaBBox) == 32 && sizeof(AreaVertex) == 12 && sizeof(AreaPlane) == 20);
static_assert(sizeof(AreaEdge) == 8 && sizeof(AreaFace) == 24 && sizeof(AreaRecord) == 48);
static_assert(sizeof(AreaSettings) == 28 && sizeof(AreaReachability) == 44 && sizeof(AreaNode) == 12);
static_assert(sizeof(AreaPortal) == 20 && sizeof(AreaCluster) == 16);

// One lump: its records (in the hunk) and their count.
template <typename T> struct AreaLump {
    T *data = nullptr;
    int32_t count = 0;
};

// The import table, bound by ConstructAreaWorld; tests may bind their own operations.
struct AreaImport {
    int32_t (*open)(const char *path, int32_t *handle, int32_t mode) = nullptr;
    int32_t (*read)(void *buffer, int32_t length, int32_t handle) = nullptr;
    void (*free)(void *pointer) = nullptr;
    void (*close)(int32_t handle) = nullptr;
    int32_t (*pointContents)(const float point[3], BspWorld *world) = nullptr;
    void *(*alloc)(int32_t size) = nullptr;
    int32_t (*seek)(int32_t handle, int32_t offset, int32_t origin) = nullptr;
    void *(*hunkAlloc)(int32_t size) = nullptr;
    // The box-trace slot has no caller in this system and stays unbound.
    void (*trace)() = nullptr;
};

struct AreaWorld {
    AreaWorld();

    // Drops the previous data and reads the file; returns an AreaLoadCode. The file is checked
    // whole (lumps inside the file, every index inside its array); a bad file leaves the world
    // unloaded.
    int32_t LoadAreaFile(const char *path);
    // Drops every lump and clears the loaded flag.
    void FreeAreaFile();
    // Every reference and count 0, not loaded.
    void ClearAreaWorld();

    // The lumps live in the hunk: the data is valid while loaded is set and the hunk that took
    // them is still the current one (a later map load re-creates it).
    bool Usable() const;

    int32_t loaded = 0;
    int32_t checksum = 0;
    uint32_t hunkGeneration = 0;
    AreaLump<AreaBBox> bboxes;
    AreaLump<AreaVertex> vertexes;
    AreaLump<AreaPlane> planes;
    AreaLump<AreaEdge> edges;
    AreaLump<int32_t> edgeIndex;
    AreaLump<AreaFace> faces;
    AreaLump<int32_t> faceIndex;
    AreaLump<AreaRecord> areas;
    AreaLump<AreaSettings> areaSettings;
    AreaLump<AreaReachability> reachability;
    AreaLump<AreaNode> nodes;
    AreaLump<AreaPortal> portals;
    AreaLump<int32_t> portalIndex;
    AreaLump<AreaCluster> clusters;
    // Named variables (name, value); this system defines none.
    std::vector<std::pair<std::string, std::string>> variables;
    AreaImport import;
};

// Result of TraceAreaBox.
struct AreaTrace {
    bool startSolid = false;
    float fraction = 0.0f;
    float endPos[3] = {0, 0, 0};
    int32_t ent = 0;
    int32_t lastArea = 0;
    int32_t area = 0;
    int32_t planeNum = 0;
};

// Binds the import table, empties the variables and clears the world.
void ConstructAreaWorld(AreaWorld &world);

// Area number of a point; 0 for solid or when nothing is loaded.
int32_t FindPointArea(const AreaWorld &world, const float point[3]);
// Where a box moving from start to end first leaves the areas that allow `presenceType`.
AreaTrace TraceAreaBox(const AreaWorld &world, const float start[3], const float end[3],
                       int32_t presenceType);
// Areas the line crosses, in order (at most 20), with the entry point of each when `points` is given.
int32_t TraceAreaLine(const AreaWorld &world, const float start[3], const float end[3],
                      int32_t areas[AREA_LINE_MAX_AREAS], float (*points)[3]);
// 1 when the point 2 units below `point` is in water, slime or lava; `kind` gets LIQUID_* or 0.
int32_t CheckLiquid(const AreaWorld &world, const float point[3], BspWorld *bsp, int32_t *kind);
// 1 when a box at `origin` stands on walkable ground within 10 units below.
int32_t IsOnGround(const AreaWorld &world, const float origin[3], int32_t presenceType);
void ApplyFriction(float velocity[3], float friction, float stopSpeed, float frameTime);
void Accelerate(float velocity[3], float frameTime, const float wishDirection[3], float wishSpeed,
                float acceleration);

// The file operations of the import table, over a process-wide table of 64 handles (0 unused).
int32_t AreaOpenFile(const char *path, int32_t *handle, int32_t mode);
int32_t AreaReadFile(void *buffer, int32_t length, int32_t handle);
void AreaCloseFile(int32_t handle);
// Origin 1 seeks from the end, 2 from the start, anything else from the current position.
int32_t AreaSeekFile(int32_t handle, int32_t offset, int32_t origin);
// Contents bits of the map's brushes at a point (0 when the map has no BSP nodes); the
// point-contents operation of the import table.
int32_t PointContents(const float point[3], BspWorld *world);
void AreaFree(void *pointer);
void *AreaAlloc(int32_t size);
void *AreaHunkAlloc(int32_t size);

constexpr int AREA_MAX_FILE_HANDLES = 64;
// Handles in use; tests check that nothing stays open.
int OpenAreaFileCount();
// Closes every handle (a clean process state for tests).
void CloseAllAreaFiles();
