// Which surfaces a view may show: the cluster of the viewer's leaf and the surfaces of the leaves
// its visibility row names, marked a bit a surface.
#include "WorldSteps.h"

#include <algorithm>
#include <bit>

int32_t PointInLeaf(const BspWorld &world, const float point[3]) {
    if (world.Nodes.empty() || world.Leafs.empty())
        return -1;
    int32_t n = 0;
    while (n >= 0) {
        const BspNode &node = world.Nodes[static_cast<size_t>(n)];
        const BspPlane &plane = world.Planes[static_cast<size_t>(node.PlaneNum)];
        const float d =
            point[0] * plane.Normal[0] + point[1] * plane.Normal[1] + point[2] * plane.Normal[2] - plane.Dist;
        n = d >= 0 ? node.Children[0] : node.Children[1];
    }
    return world.Leafs[static_cast<size_t>(-n - 1)].Cluster;
}

void MarkVisibleSurfaces(BspWorld &world, const float point[3]) {
    if (!world.VisibilityOn)
        return;
    const int32_t c = PointInLeaf(world, point);
    const bool allVisible = world.Visibility.empty() || c < 0 || c >= world.NumClusters;
    // The marking depends on the viewer's cluster only: a viewer still in the cluster last marked
    // (every camera update of a walk, most frames) keeps the bits as they are.
    const int32_t key = allVisible ? BspWorld::kAllClustersMarked : c;
    if (key == world.MarkedCluster)
        return;
    world.MarkedCluster = key;
    std::fill(world.SurfaceDrawnBits.begin(), world.SurfaceDrawnBits.end(), 0u);
    const uint8_t *row =
        allVisible ? nullptr : world.Visibility.data() + static_cast<size_t>(c) * world.ClusterBytes;
    for (const BspLeaf &leaf : world.Leafs) {
        const int32_t k = leaf.Cluster;
        if (!allVisible && (k < 0 || !(row[k >> 3] & (1 << (k & 7)))))
            continue;
        for (int32_t i = 0; i < leaf.NumLeafSurfaces; ++i) {
            const int32_t s = world.LeafSurfaces[static_cast<size_t>(leaf.FirstLeafSurface + i)];
            const size_t word = static_cast<size_t>(s) >> 5;
            if (word < world.SurfaceDrawnBits.size())
                world.SurfaceDrawnBits[word] |= 1u << (s & 31);
        }
    }
}

// The marks are read a word at a time, so that a frame touches only the surfaces the view may show.
size_t NextVisibleSurface(const BspWorld &world, size_t s) {
    const size_t count = world.Surfaces.size();
    if (!world.VisibilityOn || s >= count)
        return std::min(s, count);
    const std::vector<uint32_t> &bits = world.SurfaceDrawnBits;
    size_t word = s >> 5;
    if (word >= bits.size())
        return count;
    uint32_t marks = bits[word] & (~0u << (s & 31));
    while (marks == 0) {
        if (++word >= bits.size())
            return count;
        marks = bits[word];
    }
    return std::min(count, (word << 5) + static_cast<size_t>(std::countr_zero(marks)));
}

bool SurfaceVisible(const BspWorld &world, int32_t s) {
    if (!world.VisibilityOn)
        return true;
    const size_t word = static_cast<size_t>(s) >> 5;
    return word < world.SurfaceDrawnBits.size() && (world.SurfaceDrawnBits[word] & (1u << (s & 31)));
}
