// The point-contents operation of the area code's import table, answered from the map's brushes.
#include "AreaWorld.h"
#include "BspWorld.h"
#include "Collision.h"

// Combines the contents of the brushes listed in the leaf that holds the point; 0 without a world
// or nodes.
int32_t PointContents(const float point[3], BspWorld *world) {
    if (!world || world->Nodes.empty())
        return 0;
    const BspLeaf &leaf = world->Leafs[PointLeaf(*world, point)];
    int32_t contents = 0;
    for (int32_t i = 0; i < leaf.NumLeafBrushes; ++i) {
        const BspBrush &brush = world->Brushes[world->LeafBrushes[leaf.FirstLeafBrush + i]];
        // A brush without sides holds nothing. Otherwise one plane with the point in front rules
        // it out, while a point exactly on a plane still counts as inside.
        bool inside = brush.NumSides > 0;
        for (int32_t s = 0; s < brush.NumSides && inside; ++s) {
            const BspPlane &plane = world->Planes[brush.Sides[s].PlaneNum];
            float d = point[0] * plane.Normal[0] + point[1] * plane.Normal[1] + point[2] * plane.Normal[2];
            if (d > plane.Dist)
                inside = false;
        }
        if (inside)
            contents |= brush.Contents;
    }
    return contents;
}
