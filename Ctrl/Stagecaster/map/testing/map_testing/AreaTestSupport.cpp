/*
 * Makes small area files in memory for tests and reads a few facts out of map files. The builders
 * append records to a byte string per lump, and Build puts a header in front whose offsets follow
 * from the lump sizes, so the lumps must be complete by then. The built worlds share a numbering:
 * node 0 and area 0 are placeholders, the tree starts at node 1, and a child is a node when
 * positive, a negated area number when negative and solid when 0.
 */
#include "map_testing/AreaTestSupport.h"

#include <cstdio>
#include <cstring>
#include <map>

namespace {

void PutInt(std::string &s, size_t at, int32_t v) {
    std::memcpy(&s[at], &v, 4);
}

int32_t GetInt(const std::string &s, size_t at) {
    int32_t v = 0;
    if (at + 4 <= s.size())
        std::memcpy(&v, s.data() + at, 4);
    return v;
}

AreaSettings Settings(int32_t contents, int32_t presence, int32_t cluster) {
    AreaSettings s{};
    s.contents = contents;
    s.presenceType = presence;
    s.cluster = cluster;
    return s;
}

} // namespace

std::string AreaFileBuilder::Header() const {
    std::string header(AREA_HEADER_SIZE, '\0');
    PutInt(header, 0, ident);
    PutInt(header, 4, version);
    PutInt(header, 8, checksum);
    // Lumps lie back to back after the header. The pair of lump i starts at byte 12 + 8 * i, so
    // lump 1 has its offset at 20 and its length at 24; an empty lump still gets the running
    // offset.
    int32_t offset = AREA_HEADER_SIZE;
    for (int i = 0; i < AREA_LUMP_COUNT; ++i) {
        const auto length = static_cast<int32_t>(lumps[static_cast<size_t>(i)].size());
        PutInt(header, static_cast<size_t>(12 + 8 * i), offset);
        PutInt(header, static_cast<size_t>(16 + 8 * i), length);
        offset += length;
    }
    // The XOR starts after ident and version, which stay readable. Its key is the low byte of i *
    // 119, so i = 3 gives 357 & 0xFF = 101. A second identical pass restores the bytes, as
    // ReadLumpLengths does.
    if (version == AREA_FILE_VERSION) {
        for (int i = 0; i < AREA_HEADER_SIZE - 8; ++i)
            header[static_cast<size_t>(8 + i)] =
                static_cast<char>(header[static_cast<size_t>(8 + i)] ^ ((i * 119) & 0xFF));
    }
    return header;
}

std::string AreaFileBuilder::Build() const {
    std::string file = Header();
    for (const std::string &lump : lumps)
        file += lump;
    return file;
}

AreaFileBuilder TwoRoomWorld() {
    AreaFileBuilder b;
    // Planes come in pairs, the odd one being the even one with normal and distance negated.
    const AreaPlane planes[] = {
        {{0, 0, 1}, 0, 2},     {{0, 0, -1}, 0, 2}, {{1, 0, 0}, 100, 0},
        {{-1, 0, 0}, -100, 0}, {{1, 0, 0}, 0, 0},  {{-1, 0, 0}, 0, 0},
    };
    for (const AreaPlane &p : planes)
        b.Add(AREALUMP_PLANES, p);
    // Point (50, 0, 10) is in front of z = 0 at node 1, behind x = 100 at node 2 and in front of x
    // = 0 at node 3, whose front child -1 is area 1.
    const AreaNode nodes[] = {{0, {0, 0}}, {0, {2, 0}}, {2, {-2, 3}}, {4, {-1, 0}}};
    for (const AreaNode &n : nodes)
        b.Add(AREALUMP_NODES, n);
    b.Add(AREALUMP_AREASETTINGS, Settings(0, 0, 0));
    b.Add(AREALUMP_AREASETTINGS, Settings(0, PRESENCE_NORMAL | PRESENCE_CROUCH, 1));
    b.Add(AREALUMP_AREASETTINGS, Settings(AREACONTENTS_WATER, PRESENCE_CROUCH, 1));
    for (int i = 0; i < 3; ++i) {
        AreaRecord a{};
        a.areaNum = i;
        b.Add(AREALUMP_AREAS, a);
    }
    b.Add(AREALUMP_CLUSTERS, AreaCluster{});
    b.Add(AREALUMP_CLUSTERS, AreaCluster{2, 2, 0, 0});
    return b;
}

AreaFileBuilder ChainWorld(int levels) {
    AreaFileBuilder b;
    b.Add(AREALUMP_NODES, AreaNode{0, {0, 0}});
    b.Add(AREALUMP_AREASETTINGS, Settings(0, 0, 0));
    b.Add(AREALUMP_AREAS, AreaRecord{});
    for (int k = 1; k <= levels; ++k) {
        b.Add(AREALUMP_PLANES, AreaPlane{{1, 0, 0}, 10.0f * static_cast<float>(k), 0});
        b.Add(AREALUMP_PLANES, AreaPlane{{-1, 0, 0}, -10.0f * static_cast<float>(k), 0});
        // The last node has no successor, so its front is the extra area: with levels = 2, node 2
        // splits at x = 20 into area 2 behind and area 3 in front.
        const int32_t front = k < levels ? k + 1 : -(levels + 1);
        b.Add(AREALUMP_NODES, AreaNode{2 * (k - 1), {front, -k}});
        b.Add(AREALUMP_AREASETTINGS, Settings(0, PRESENCE_NORMAL, 1));
        b.Add(AREALUMP_AREAS, AreaRecord{k, 0, 0, {}, {}, {}});
    }
    b.Add(AREALUMP_AREASETTINGS, Settings(0, PRESENCE_NORMAL, 1)); // area levels + 1, past the last plane
    b.Add(AREALUMP_AREAS, AreaRecord{levels + 1, 0, 0, {}, {}, {}});
    b.Add(AREALUMP_CLUSTERS, AreaCluster{});
    b.Add(AREALUMP_CLUSTERS, AreaCluster{levels + 1, levels + 1, 0, 0});
    return b;
}

namespace {

// Walks the full tree depth first, giving planes and areas their new numbers when they are first
// met.
struct Cutter {
    const AreaWorld &full;
    int depth;
    AreaFileBuilder out;
    std::map<int32_t, int32_t> planes; // full plane pair base -> cut pair base
    std::map<int32_t, int32_t> areas;  // full area -> cut area
    std::vector<int32_t> areaMap{0};
    std::vector<AreaNode> nodes{AreaNode{0, {0, 0}}};

    // Both planes of a pair are copied together so that the low bit still picks the side: if pair
    // 36 is the first met, plane 37 becomes 1.
    int32_t Plane(int32_t fullPlane) {
        const int32_t base = fullPlane & ~1;
        auto [it, added] = planes.emplace(base, static_cast<int32_t>(planes.size()) * 2);
        if (added) {
            out.Add(AREALUMP_PLANES, full.planes.data[base]);
            out.Add(AREALUMP_PLANES, full.planes.data[base + 1]);
        }
        return it->second | (fullPlane & 1);
    }

    int32_t Area(int32_t fullArea) {
        auto [it, added] = areas.emplace(fullArea, static_cast<int32_t>(areaMap.size()));
        if (added) {
            areaMap.push_back(fullArea);
            AreaSettings s = full.areaSettings.data[fullArea];
            // The cut has one real cluster and no reachability or face records, so references to
            // those are cleared.
            s.cluster = 1;
            s.clusterAreaNum = 0;
            s.numReachableAreas = 0;
            s.firstReachableArea = 0;
            out.Add(AREALUMP_AREASETTINGS, s);
            AreaRecord a = full.areas.data[fullArea];
            a.areaNum = it->second;
            a.numFaces = 0;
            a.firstFace = 0;
            out.Add(AREALUMP_AREAS, a);
        }
        return -it->second;
    }

    // Preorder numbering keeps every child after its parent.
    int32_t Node(int32_t fullNode, int level) {
        // Areas are tested before the depth: with depth = 1, an area directly below node 1 is
        // kept, while a node there becomes solid.
        if (fullNode < 0)
            return Area(-fullNode);
        if (fullNode == 0 || level > depth)
            return 0;
        const auto index = static_cast<int32_t>(nodes.size());
        // The slot is taken before the children are visited and filled by index afterwards, since
        // their push_back calls may move the vector's storage.
        nodes.push_back(AreaNode{});
        const AreaNode &source = full.nodes.data[fullNode];
        const int32_t plane = Plane(source.planeNum);
        const int32_t front = Node(source.children[0], level + 1);
        const int32_t back = Node(source.children[1], level + 1);
        nodes[static_cast<size_t>(index)] = AreaNode{plane, {front, back}};
        return index;
    }
};

} // namespace

AreaFileBuilder CutAreaWorld(const AreaWorld &full, int depth, std::vector<int32_t> *areaMap) {
    Cutter cut{full, depth, {}, {}, {}, {0}, {AreaNode{0, {0, 0}}}};
    // Area 0 must be in both lumps before Node runs, so that the numbers Area hands out, from 1
    // on, match the record positions.
    cut.out.Add(AREALUMP_AREASETTINGS, AreaSettings{});
    cut.out.Add(AREALUMP_AREAS, AreaRecord{});
    if (full.nodes.count >= 2)
        cut.Node(1, 1);
    for (const AreaNode &n : cut.nodes)
        cut.out.Add(AREALUMP_NODES, n);
    cut.out.Add(AREALUMP_CLUSTERS, AreaCluster{});
    cut.out.Add(AREALUMP_CLUSTERS, AreaCluster{static_cast<int32_t>(cut.areaMap.size()) - 1, 0, 0, 0});
    cut.out.version = AREA_FILE_VERSION;
    if (areaMap)
        *areaMap = cut.areaMap;
    return cut.out;
}

bool ReadLumpLengths(const std::string &file, std::array<int32_t, AREA_LUMP_COUNT> &lengths,
                     int32_t &version) {
    // A false return leaves both outputs untouched. On success the lengths are as stated, not
    // compared with the file's size.
    if (file.size() < static_cast<size_t>(AREA_HEADER_SIZE) || file.compare(0, 4, "EAAS") != 0)
        return false;
    std::string header = file.substr(0, AREA_HEADER_SIZE);
    version = GetInt(header, 4);
    if (version == 5) {
        for (int i = 0; i < AREA_HEADER_SIZE - 8; ++i)
            header[static_cast<size_t>(8 + i)] =
                static_cast<char>(header[static_cast<size_t>(8 + i)] ^ ((i * 119) & 0xFF));
    }
    for (int i = 0; i < AREA_LUMP_COUNT; ++i)
        lengths[static_cast<size_t>(i)] = GetInt(header, static_cast<size_t>(16 + 8 * i));
    return true;
}

std::vector<std::array<float, 3>> EntityOrigins(const std::string &bsp, const std::string &className) {
    std::vector<std::array<float, 3>> origins;
    // BSP header: ident, version, then 17 (offset, length) pairs; lump 0 is the entity text.
    const int32_t offset = GetInt(bsp, 8);
    const int32_t length = GetInt(bsp, 12);
    if (offset < 0 || length <= 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bsp.size())
        return origins;
    const std::string text = bsp.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
    size_t pos = 0;
    while ((pos = text.find('{', pos)) != std::string::npos) {
        const size_t close = text.find('}', pos);
        if (close == std::string::npos)
            break;
        const std::string block = text.substr(pos, close - pos);
        pos = close;
        std::map<std::string, std::string> keys;
        size_t q = 0;
        // Each turn takes four quotes, two around the key and two around the value. An incomplete
        // pair ends the block but keeps the earlier pairs, and a repeated key keeps its last
        // value.
        while (true) {
            const size_t k1 = block.find('"', q);
            if (k1 == std::string::npos)
                break;
            const size_t k2 = block.find('"', k1 + 1);
            if (k2 == std::string::npos)
                break;
            const size_t v1 = block.find('"', k2 + 1);
            if (v1 == std::string::npos)
                break;
            const size_t v2 = block.find('"', v1 + 1);
            if (v2 == std::string::npos)
                break;
            keys[block.substr(k1 + 1, k2 - k1 - 1)] = block.substr(v1 + 1, v2 - v1 - 1);
            q = v2 + 1;
        }
        if (keys["classname"] != className || !keys.count("origin"))
            continue;
        std::array<float, 3> o{};
        // An origin with fewer than three readable numbers is left out.
        if (std::sscanf(keys["origin"].c_str(), "%f %f %f", &o[0], &o[1], &o[2]) == 3)
            origins.push_back(o);
    }
    return origins;
}
