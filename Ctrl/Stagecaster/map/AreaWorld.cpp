/*
 * Loads an area file into the typed arrays of an AreaWorld and decides whether they may be used.
 * Loading first drops the old data, then checks and decodes the header, copies each lump into a
 * hunk block and tests all stored indices before it marks the world as loaded. The queries rely on
 * that test and do no range checks of their own while walking the tree. The arrays live on the
 * hunk, so the world also records the hunk generation and stops being usable when that changes.
 * File access and memory go through the import table, which the constructor fills.
 */
#include "AreaWorld.h"

#include "MapCommon.h"
#include "MapMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

// The order is that of the lumps in the file and must match both slot lists below. Lumps are read
// straight into these structures, so changing a structure's size or layout changes the file format
// that is understood.
constexpr int32_t kRecordSizes[AREA_LUMP_COUNT] = {
    sizeof(AreaBBox), sizeof(AreaVertex), sizeof(AreaPlane),  sizeof(AreaEdge),     sizeof(int32_t),
    sizeof(AreaFace), sizeof(int32_t),    sizeof(AreaRecord), sizeof(AreaSettings), sizeof(AreaReachability),
    sizeof(AreaNode), sizeof(AreaPortal), sizeof(int32_t),    sizeof(AreaCluster),
};

struct LumpEntry {
    int32_t offset;
    int32_t length;
};

// The copy works at any alignment and takes the bytes in the machine's own order.
int32_t ReadInt32(const unsigned char *p) {
    int32_t value;
    std::memcpy(&value, p, 4);
    return value;
}

// The lump records of the world in file order, as (data, count) references.
struct LumpSlot {
    // Points at the data pointer inside the lump, so that writing through the slot sets the
    // world's own member.
    void **data;
    int32_t *count;
};

template <typename T> LumpSlot Slot(AreaLump<T> &lump) {
    return {reinterpret_cast<void **>(&lump.data), &lump.count};
}

bool InRange(int64_t value, int64_t count) {
    return value >= 0 && value < count;
}
// An empty span may start right at the end of the array. The 64-bit sum cannot overflow for the
// 32-bit values stored in the file.
bool SpanInRange(int64_t first, int64_t number, int64_t count) {
    return first >= 0 && number >= 0 && first + number <= count;
}
// Widened before the sign change, because the negated smallest 32-bit value does not fit in 32
// bits.
int64_t Magnitude(int32_t value) {
    return value < 0 ? -static_cast<int64_t>(value) : value;
}

// Every index stored in the file must name a record of its array, and the node tree must lead
// only downward (children after their parent), so that the queries never read outside the data
// and always end.
bool AreaDataIsConsistent(const AreaWorld &w) {
    // Edge 0 is the format's dummy edge, stored as (0, 0) even when there are no vertexes.
    for (int32_t i = 1; i < w.edges.count; ++i) {
        for (int32_t v : w.edges.data[i].v)
            if (!InRange(v, w.vertexes.count))
                return false;
    }
    // Entries may be negative; their magnitude is the edge number. The same holds for the face
    // index below.
    for (int32_t i = 0; i < w.edgeIndex.count; ++i)
        if (Magnitude(w.edgeIndex.data[i]) >= w.edges.count)
            return false;
    for (int32_t i = 0; i < w.faces.count; ++i) {
        const AreaFace &f = w.faces.data[i];
        if (!InRange(f.planeNum, w.planes.count) ||
            !SpanInRange(f.firstEdge, f.numEdges, w.edgeIndex.count) ||
            !InRange(f.frontArea, w.areas.count) || !InRange(f.backArea, w.areas.count))
            return false;
    }
    for (int32_t i = 0; i < w.faceIndex.count; ++i)
        if (Magnitude(w.faceIndex.data[i]) >= w.faces.count)
            return false;
    for (int32_t i = 0; i < w.areas.count; ++i) {
        const AreaRecord &a = w.areas.data[i];
        if (!SpanInRange(a.firstFace, a.numFaces, w.faceIndex.count))
            return false;
    }
    for (int32_t i = 0; i < w.areaSettings.count; ++i) {
        const AreaSettings &s = w.areaSettings.data[i];
        if (!SpanInRange(s.firstReachableArea, s.numReachableAreas, w.reachability.count))
            return false;
        // Above 0 a cluster number, below 0 the negated number of the portal the area forms.
        if (s.cluster > 0 && s.cluster >= w.clusters.count)
            return false;
        // Cluster -3 names portal 3 and so needs at least four portals.
        if (s.cluster < 0 && Magnitude(s.cluster) >= w.portals.count)
            return false;
    }
    for (int32_t i = 0; i < w.reachability.count; ++i)
        if (!InRange(w.reachability.data[i].areaNum, w.areas.count))
            return false;
    for (int32_t i = 0; i < w.nodes.count; ++i) {
        // Walks begin at node 1, so the plane of node 0 is not tested. Of seven planes, number 6
        // is refused for a node, because its opposite, 7, does not exist.
        const AreaNode &n = w.nodes.data[i];
        // The traces also use the plane's opposite, stored next to it (number XOR 1).
        if (i > 0 && (!InRange(n.planeNum, w.planes.count) || !InRange(n.planeNum ^ 1, w.planes.count)))
            return false;
        for (int32_t child : n.children) {
            // A child must have a higher number than its parent, so a walk cannot loop.
            if (child > 0 && (child <= i || child >= w.nodes.count))
                return false;
            // Negative children are tested against the settings, since the box trace reads the
            // presence type there: child -5 needs at least six settings.
            if (child < 0 && Magnitude(child) >= w.areaSettings.count)
                return false;
        }
    }
    for (int32_t i = 0; i < w.portals.count; ++i) {
        const AreaPortal &p = w.portals.data[i];
        if (!InRange(p.areaNum, w.areas.count) || !InRange(p.frontCluster, w.clusters.count) ||
            !InRange(p.backCluster, w.clusters.count))
            return false;
    }
    for (int32_t i = 0; i < w.portalIndex.count; ++i)
        if (!InRange(w.portalIndex.data[i], w.portals.count))
            return false;
    for (int32_t i = 0; i < w.clusters.count; ++i) {
        const AreaCluster &c = w.clusters.data[i];
        if (!SpanInRange(c.firstPortal, c.numPortals, w.portalIndex.count))
            return false;
    }
    return true;
}

} // namespace

AreaWorld::AreaWorld() {
    ConstructAreaWorld(*this);
}

// The lump pointers lead into the hunk, so they count as valid only in the hunk generation in
// which they were loaded.
bool AreaWorld::Usable() const {
    return loaded && hunkGeneration == HunkGeneration();
}

void ConstructAreaWorld(AreaWorld &world) {
    world.import.open = AreaOpenFile;
    world.import.read = AreaReadFile;
    world.import.free = AreaFree;
    world.import.close = AreaCloseFile;
    world.import.pointContents = PointContents;
    world.import.alloc = AreaAlloc;
    world.import.seek = AreaSeekFile;
    world.import.hunkAlloc = AreaHunkAlloc;
    world.import.trace = nullptr;
    world.variables.clear();
    world.ClearAreaWorld();
}

// Forgets the arrays without freeing anything. FreeAreaFile is the one that hands blocks back.
void AreaWorld::ClearAreaWorld() {
    bboxes = {};
    vertexes = {};
    planes = {};
    edges = {};
    edgeIndex = {};
    faces = {};
    faceIndex = {};
    areas = {};
    areaSettings = {};
    reachability = {};
    nodes = {};
    portals = {};
    portalIndex = {};
    clusters = {};
    loaded = 0;
}

void AreaWorld::FreeAreaFile() {
    const LumpSlot slots[AREA_LUMP_COUNT] = {
        Slot(bboxes), Slot(vertexes),  Slot(planes),      Slot(edges),        Slot(edgeIndex),
        Slot(faces),  Slot(faceIndex), Slot(areas),       Slot(areaSettings), Slot(reachability),
        Slot(nodes),  Slot(portals),   Slot(portalIndex), Slot(clusters),
    };
    // Blocks of the general allocator carry its mark in front and go back to it. Every lump block
    // of this loader comes from the hunk and is never freed alone, and the hunk that held older
    // lumps may already be gone: their marks are not read.
    const bool blocksExist = loaded && hunkGeneration == HunkGeneration();
    for (const LumpSlot &slot : slots) {
        if (*slot.data && blocksExist) {
            // The data pointer lies 4 bytes behind the start of its block, where the mark is
            // stored. The allocator needs the start of the block back.
            auto *block = static_cast<char *>(*slot.data) - 4;
            uint32_t mark;
            std::memcpy(&mark, block, 4);
            if (mark == GeneralMemoryMark && import.free)
                import.free(block);
        }
        *slot.data = nullptr;
        *slot.count = 0;
    }
    loaded = 0;
}

int32_t AreaWorld::LoadAreaFile(const char *path) {
    // The old data goes first, so a failed load leaves an empty world and not the previous map.
    FreeAreaFile();

    int32_t handle = 0;
    const int32_t fileLength = import.open ? import.open(path, &handle, 0) : -1;
    if (handle == 0 || fileLength < 0)
        return AREA_LOAD_CANNOT_OPEN;

    // Zeroed so that a file shorter than the header gives defined values in the tests below. Such
    // a file may therefore be reported as a bad ident or version before its length is looked at.
    unsigned char header[AREA_HEADER_SIZE] = {};
    const int32_t headerRead = import.read(header, AREA_HEADER_SIZE, handle);
    const int32_t ident = ReadInt32(header);
    const int32_t version = ReadInt32(header + 4);
    if (ident != AREA_FILE_IDENT) {
        import.close(handle);
        return AREA_LOAD_BAD_IDENT;
    }
    if (version != AREA_FILE_VERSION_OLD && version != AREA_FILE_VERSION) {
        import.close(handle);
        return AREA_LOAD_BAD_VERSION;
    }
    if (headerRead != AREA_HEADER_SIZE) {
        import.close(handle);
        return AREA_LOAD_BAD_LUMP;
    }
    if (version == AREA_FILE_VERSION) {
        // In this version the header is masked after ident and version, each byte with the low
        // byte of its position times 119. For i = 3 that is 357, so the mask is 101.
        for (int i = 0; i < AREA_HEADER_SIZE - 8; ++i)
            header[8 + i] ^= static_cast<unsigned char>(i * 119);
    }

    checksum = 0;
    // Recorded before the first lump is allocated, so that it belongs to the hunk the blocks come
    // from.
    hunkGeneration = HunkGeneration();
    for (const auto &[name, value] : variables) {
        // The name is compared without regard to case, the last match wins, and text that is not a
        // number gives 0.
        if (StrICmpN(name.c_str(), "sv_mapChecksum", 1 << 30) == 0)
            checksum = std::atoi(value.c_str());
    }

    LumpEntry lumps[AREA_LUMP_COUNT];
    for (int i = 0; i < AREA_LUMP_COUNT; ++i) {
        // The pairs of offset and length begin at byte 12 and take 8 bytes each, so lump 2 has its
        // offset at 28 and its length at 32.
        lumps[i].offset = ReadInt32(header + 12 + 8 * i);
        lumps[i].length = ReadInt32(header + 16 + 8 * i);
    }

    const LumpSlot slots[AREA_LUMP_COUNT] = {
        Slot(bboxes), Slot(vertexes),  Slot(planes),      Slot(edges),        Slot(edgeIndex),
        Slot(faces),  Slot(faceIndex), Slot(areas),       Slot(areaSettings), Slot(reachability),
        Slot(nodes),  Slot(portals),   Slot(portalIndex), Slot(clusters),
    };

    // Clears the slots filled so far. Their hunk blocks are not given back one by one.
    auto fail = [&] {
        FreeAreaFile();
        import.close(handle);
        return AREA_LOAD_BAD_LUMP;
    };

    // The file position after the last lump read. Lumps that follow each other directly need no
    // seek.
    int64_t expected = AREA_HEADER_SIZE;
    for (int i = 0; i < AREA_LUMP_COUNT; ++i) {
        const int64_t offset = lumps[i].offset;
        const int64_t length = lumps[i].length;
        // The record count is rounded down: 50 bytes of 12-byte records would give 4 records and
        // leave 2 bytes unused.
        const int32_t recordSize = kRecordSizes[i];
        // A lump must lie inside the file; the stored offsets and lengths are not trusted.
        if (length < 0 || (length > 0 && (offset < 0 || offset + length > fileLength)))
            return fail();
        if (length == 0) {
            // An empty lump still gets room for one record, so its pointer is normally set while
            // its count is 0. A failed allocation is tolerated here, unlike below.
            auto *block = static_cast<char *>(import.hunkAlloc(recordSize + 1 + 4));
            if (block) {
                const uint32_t mark = HunkMemoryMark;
                std::memcpy(block, &mark, 4);
                *slots[i].data = block + 4;
            }
            *slots[i].count = 0;
            continue;
        }
        if (offset != expected && import.seek(handle, static_cast<int32_t>(offset), 2) != 0)
            return fail();
        // Four bytes for the mark in front and one spare byte behind the data.
        auto *block = static_cast<char *>(import.hunkAlloc(static_cast<int32_t>(length + 1 + 4)));
        if (!block)
            return fail();
        const uint32_t mark = HunkMemoryMark;
        std::memcpy(block, &mark, 4);
        if (import.read(block + 4, static_cast<int32_t>(length), handle) != length)
            return fail();
        expected = offset + length;
        *slots[i].data = block + 4;
        *slots[i].count = static_cast<int32_t>(length / recordSize);
    }

    // Must pass before loaded is set, because the queries follow these indices unchecked.
    if (!AreaDataIsConsistent(*this))
        return fail();

    loaded = 1;
    import.close(handle);
    return AREA_LOAD_OK;
}
