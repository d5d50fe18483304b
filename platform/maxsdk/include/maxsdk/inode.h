// A node of the host scene: a name, a place in the hierarchy, an animated transform, an object
// with its offset, a material and an optional look-at target.
#pragma once

#include <maxsdk/geom.h>
#include <maxsdk/maxtypes.h>
#include <maxsdk/object.h>

#include <functional>
#include <string>
#include <vector>

class Mtl;

class INode {
public:
    explicit INode(std::string name = {}) : name_(std::move(name)) {}
    virtual ~INode() = default;

    const char *GetName() const { return name_.c_str(); }
    void SetName(const std::string &name) { name_ = name; }

    INode *GetParentNode() const { return parent_; }
    int NumberOfChildren() const { return static_cast<int>(children_.size()); }
    INode *GetChildNode(int i) const { return i >= 0 && i < NumberOfChildren() ? children_[i] : nullptr; }
    // Appends child (taking it from its former parent).
    void AttachChild(INode *child);
    bool IsRootNode() const { return parent_ == nullptr; }

    // Transform of the node in world space at time t: its local transform times the parent's.
    Matrix3 GetNodeTM(TimeValue t, Interval *valid = nullptr);
    // Object transform: the object offset (scale, rotation, position) times the node transform.
    Matrix3 GetObjectTM(TimeValue t, Interval *valid = nullptr);
    // The same after space warps; this host has none.
    Matrix3 GetObjTMAfterWSM(TimeValue t, Interval *valid = nullptr);

    // Local transform relative to the parent: fixed, or a track evaluated at any tick.
    void SetLocalTM(const Matrix3 &tm);
    void SetLocalTMTrack(std::function<Matrix3(TimeValue)> track);
    Matrix3 GetLocalTM(TimeValue t) const;

    Point3 GetObjOffsetPos() const { return offsetPos_; }
    Quat GetObjOffsetRot() const { return offsetRot_; }
    ScaleValue GetObjOffsetScale() const { return offsetScale_; }
    void SetObjOffsetPos(const Point3 &p) { offsetPos_ = p; }
    void SetObjOffsetRot(const Quat &q) { offsetRot_ = q; }
    void SetObjOffsetScale(const ScaleValue &s) { offsetScale_ = s; }

    Object *GetObjectRef() const { return object_; }
    void SetObjectRef(Object *obj) { object_ = obj; }
    // The object at the end of the node's pipeline at time t (null object when none).
    ObjectState EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);

    INode *GetTarget() const { return target_; }
    void SetTarget(INode *target) { target_ = target; }
    Mtl *GetMtl() const { return mtl_; }
    void SetMtl(Mtl *mtl) { mtl_ = mtl; }
    Control *GetTMController() const { return controller_; }
    void SetTMController(Control *c) { controller_ = c; }
    // The node's bone property: any node, also one holding a mesh, can serve a skin as a bone.
    BOOL GetBoneNodeOnOff() const { return boneOn_; }
    void SetBoneNodeOnOff(BOOL onOff, TimeValue = 0) { boneOn_ = onOff; }

private:
    std::string name_;
    INode *parent_ = nullptr;
    std::vector<INode *> children_;
    Matrix3 local_;
    std::function<Matrix3(TimeValue)> track_;
    Point3 offsetPos_;
    Quat offsetRot_;
    ScaleValue offsetScale_;
    Object *object_ = nullptr;
    INode *target_ = nullptr;
    Mtl *mtl_ = nullptr;
    Control *controller_ = nullptr;
    BOOL boneOn_ = FALSE;
};
