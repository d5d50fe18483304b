/*
 * Builds smooth vertex normals from the faces around each vertex.
 */
#include <maxsdk/mesh.h>

void Mesh::buildNormals() {
    normals_.assign(verts.size(), Point3());
    for (const Face &f : faces) {
        if (f.v[0] >= verts.size() || f.v[1] >= verts.size() || f.v[2] >= verts.size())
            continue;
        const Point3 &a = verts[f.v[0]], &b = verts[f.v[1]], &c = verts[f.v[2]];
        // The cross product is left unnormalized: its length is twice the face's area, so larger
        // faces weigh more in the sum.
        Point3 n = CrossProd(b - a, c - a);
        for (DWORD v : f.v)
            normals_[v] += n;
    }
    for (Point3 &n : normals_)
        n = n.Normalize();
}

Point3 &Mesh::getNormal(int i) {
    if (normals_.size() < verts.size())
        normals_.resize(verts.size());
    return normals_[i];
}
