#include "CSR_MeshObject.h"

// Every field of the object is copied here (the shared ones share their values); a field added to the class must be added too.
CSR_MeshObject::CSR_MeshObject(const CSR_MeshObject &o)
    : Name(o.Name), Visible(o.Visible), DrawKind(o.DrawKind), CurrentObjKey(o.CurrentObjKey),
      BoundsCentre(o.BoundsCentre), NodePosition(o.NodePosition), RootStartOffset(o.RootStartOffset),
      RootOffset(o.RootOffset), DrawnPosition(o.DrawnPosition), MapPosition(o.MapPosition),
      BoundsMin(o.BoundsMin), BoundsMax(o.BoundsMax), Placement(o.Placement), BasePlacement(o.BasePlacement),
      PreviousPlacement(o.PreviousPlacement), SavedPlacement(o.SavedPlacement), VertexCount(o.VertexCount),
      TextureIndex(o.TextureIndex), Positions(o.Positions), Normals(o.Normals), UVs(o.UVs), UVs2(o.UVs2),
      TextureFile(o.TextureFile), RootTrack(o.RootTrack),
      ObjectMatrix(o.ObjectMatrix ? std::make_unique<D3DXMATRIX>(*o.ObjectMatrix) : nullptr),
      SkinBones(o.SkinBones), FaceGroups(o.FaceGroups), BoneTime(o.BoneTime), BoneFrameTime(o.BoneFrameTime),
      BoneLastKeyTime(o.BoneLastKeyTime), ObjKeyCount(o.ObjKeyCount), Mode(o.Mode), HasUV(o.HasUV),
      ObjKeys(o.ObjKeys) {}
