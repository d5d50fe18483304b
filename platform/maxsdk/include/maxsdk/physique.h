// Export interface of the skin modifier: per-vertex links to bone nodes with weights.
#pragma once

#include <maxsdk/maxtypes.h>

class INode;

constexpr ULONG I_PHYINTERFACE = 0x00100000;
constexpr ULONG I_PHYEXPORT = 0x00100100;
constexpr Class_ID PHYSIQUE_CLASS_ID(0x00100, 0);

constexpr int RIGID_TYPE = 1;
constexpr int DEFORMABLE_TYPE = 2;
constexpr int BLENDED_TYPE = 4;
constexpr int RIGID_BLENDED_TYPE = RIGID_TYPE | BLENDED_TYPE;
constexpr int FLOATING_TYPE = 8;

class IPhyVertexExport {
public:
    virtual ~IPhyVertexExport() = default;
    virtual int GetVertexType() = 0;
};

// A vertex that follows one bone.
class IPhyRigidVertex : public IPhyVertexExport {
public:
    virtual INode *GetNode() = 0;
};

// A vertex shared by several bones with weights.
class IPhyBlendedRigidVertex : public IPhyVertexExport {
public:
    virtual int GetNumberNodes() = 0;
    virtual INode *GetNode(int i) = 0;
    virtual float GetWeight(int i) = 0;
};

// The skin of one node.
class IPhyContextExport {
public:
    virtual ~IPhyContextExport() = default;
    virtual void ConvertToRigid(BOOL flag = TRUE) = 0;
    virtual void AllowBlending(BOOL flag = TRUE) = 0;
    virtual int GetNumberVertices() = 0;
    // Vertex i (the mesh's vertex i), or null when it has no links. The context owns it.
    virtual IPhyVertexExport *GetVertexInterface(int i) = 0;
    virtual void ReleaseVertexInterface(IPhyVertexExport *v) = 0;
};

class IPhysiqueExport {
public:
    virtual ~IPhysiqueExport() = default;
    virtual IPhyContextExport *GetContextInterface(INode *node) = 0;
    virtual void ReleaseContextInterface(IPhyContextExport *context) = 0;
};
