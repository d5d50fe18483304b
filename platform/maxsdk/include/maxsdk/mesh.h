// Triangle mesh of the host: vertices, faces with material ids, texture vertices and faces.
#pragma once

#include <maxsdk/geom.h>
#include <maxsdk/maxtypes.h>

#include <vector>

using UVVert = Point3;
using VertColor = Point3;

class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    void setVerts(DWORD a, DWORD b, DWORD c) { v[0] = a, v[1] = b, v[2] = c; }
    MtlID getMatID() const { return matId_; }
    void setMatID(MtlID id) { matId_ = id; }

private:
    MtlID matId_ = 0;
};

class TVFace {
public:
    DWORD t[3] = {0, 0, 0};
    void setTVerts(DWORD a, DWORD b, DWORD c) { t[0] = a, t[1] = b, t[2] = c; }
};

class Mesh {
public:
    std::vector<Point3> verts;
    std::vector<Face> faces;
    std::vector<UVVert> tVerts;
    std::vector<TVFace> tvFace; // one per face when the mesh has texture vertices
    std::vector<VertColor> vertCol; // vertex colours (red, green, blue, 0 to 1)
    std::vector<TVFace> vcFace;     // one per face when the mesh has vertex colours

    int getNumVerts() const { return static_cast<int>(verts.size()); }
    int getNumFaces() const { return static_cast<int>(faces.size()); }
    int getNumTVerts() const { return static_cast<int>(tVerts.size()); }
    int getNumVertCol() const { return static_cast<int>(vertCol.size()); }
    void setNumVerts(int n) { verts.resize(n); }
    void setNumFaces(int n) { faces.resize(n); }
    void setNumTVerts(int n) { tVerts.resize(n); }
    void setNumTVFaces(int n) { tvFace.resize(n); }
    Point3 &getVert(int i) { return verts[i]; }
    void setVert(int i, const Point3 &p) { verts[i] = p; }

    // Vertex normals: for each vertex the normalised sum of the (area-weighted) normals of the
    // faces that use it.
    void buildNormals();
    // Normal of vertex i after buildNormals (zero before, or for an unused vertex).
    Point3 &getNormal(int i);

private:
    std::vector<Point3> normals_;
};
