// Scene objects of the host: geometry, cameras, lights, helpers, derived objects with their
// modifiers, transform controllers and the view handed to render-mesh requests.
#pragma once

#include <maxsdk/geom.h>
#include <maxsdk/maxtypes.h>
#include <maxsdk/mesh.h>
#include <maxsdk/plugin.h>

#include <memory>
#include <vector>

class INode;
class Object;

class ObjectState {
public:
    Object *obj = nullptr;
    ObjectState() = default;
    explicit ObjectState(Object *o) : obj(o) {}
};

// The view a render mesh is made for.
class View : public InterfaceServer {
public:
    Matrix3 worldToView;
    int projType = 0;
    float fov = 0;
    float pixelSize = 1;
    Matrix3 affineTM;
    float screenW = 0;
    float screenH = 0;
    virtual Point2 ViewToScreen(Point3 p) = 0;
    virtual BOOL CheckForRenderAbort() { return FALSE; }
};

class Object {
public:
    virtual ~Object() = default;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    // The object at the end of the modifier pipeline at time t; a base object is itself.
    virtual ObjectState Eval(TimeValue t);
};

class GeomObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    // The mesh to render at time t, or null; needDelete tells the caller to delete it.
    virtual Mesh *GetRenderMesh(TimeValue t, INode *inode, View &view, BOOL &needDelete);
};

class TriObject : public GeomObject {
public:
    Mesh mesh;
    Class_ID ClassID() override { return TRIOBJ_CLASS_ID; }
    Mesh *GetRenderMesh(TimeValue t, INode *inode, View &view, BOOL &needDelete) override;
};

// Bone of a skeleton.
class BoneObject : public GeomObject {
public:
    Class_ID ClassID() override { return BONE_OBJ_CLASSID; }
};

// Look-at target of a camera or a light.
class TargetObject : public GeomObject {
public:
    Class_ID ClassID() override { return TARGET_CLASS_ID; }
};

class HelperObject : public Object {
public:
    SClass_ID SuperClassID() override { return HELPER_CLASS_ID; }
};

class DummyObject : public HelperObject {
public:
    Class_ID ClassID() override { return DUMMY_CLASS_ID; }
};

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1 };

struct CameraState {
    BOOL isOrtho = FALSE;
    float fov = 0; // horizontal field of view, radians
    float tdist = 0;
    float nearRange = 0, farRange = 0;
};

class CameraObject : public Object {
public:
    SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }
    virtual RefResult EvalCameraState(TimeValue t, Interval &valid, CameraState *cs) = 0;
};

// Camera with a fixed field of view.
class SimpleCamera : public CameraObject {
public:
    float fov = 0.785398f;
    Class_ID ClassID() override { return LOOKAT_CAM_CLASS_ID; }
    RefResult EvalCameraState(TimeValue t, Interval &valid, CameraState *cs) override;
};

enum LightType { OMNI_LGT = 0, SPOT_LGT = 1, DIRECT_LGT = 2, AMBIENT_LGT = 3 };

struct LightState {
    LightType type = OMNI_LGT;
    Matrix3 tm;
    Color color{1, 1, 1};
    float intens = 1;
    float hotsize = 43; // degrees, full cone
    float fallsize = 45;
    BOOL on = TRUE;
};

class LightObject : public Object {
public:
    SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
    virtual RefResult EvalLightState(TimeValue t, Interval &valid, LightState *ls) = 0;
};

// Light with fixed settings.
class SimpleLight : public LightObject {
public:
    LightState state;
    Class_ID ClassID() override;
    RefResult EvalLightState(TimeValue t, Interval &valid, LightState *ls) override;
};

class Modifier {
public:
    virtual ~Modifier() = default;
    virtual Class_ID ClassID() = 0;
    virtual SClass_ID SuperClassID() { return OSM_CLASS_ID; }
    // Export interface of the given id, or null.
    virtual void *GetInterface(ULONG id) {
        (void)id;
        return nullptr;
    }
    virtual void ReleaseInterface(ULONG id, void *i) {
        (void)id;
        (void)i;
    }
    // Applies the modifier to the object coming up the pipeline at time t.
    virtual Object *Apply(TimeValue t, Object *input) = 0;
};

// An object with modifiers on top of its base object.
class IDerivedObject : public Object {
public:
    explicit IDerivedObject(Object *base) : base_(base) {}
    SClass_ID SuperClassID() override { return GEN_DERIVOB_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(GEN_DERIVOB_CLASS_ID, 0); }
    int NumModifiers() const { return static_cast<int>(mods_.size()); }
    // Modifier i, 0 being the top of the stack (applied last).
    Modifier *GetModifier(int i) { return i >= 0 && i < NumModifiers() ? mods_[i] : nullptr; }
    Object *GetObjRef() { return base_; }
    // Puts a modifier on top of the stack; the derived object does not own it.
    void AddModifier(Modifier *mod) { mods_.insert(mods_.begin(), mod); }
    ObjectState Eval(TimeValue t) override;

private:
    Object *base_;
    std::vector<Modifier *> mods_;
};

// Transform controller of a node (only its class is asked for).
class Control {
public:
    explicit Control(Class_ID id = PRS_CONTROL_CLASS_ID) : id_(id) {}
    virtual ~Control() = default;
    virtual Class_ID ClassID() { return id_; }
    virtual SClass_ID SuperClassID() { return CTRL_MATRIX3_CLASS_ID; }

private:
    Class_ID id_;
};
