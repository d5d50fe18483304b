/*
 * Evaluates scene objects: plain objects yield themselves, derived ones pass their base through a
 * stack of modifiers, and cameras and lights copy out a state that does not vary with time.
 */
#include <maxsdk/object.h>

ObjectState Object::Eval(TimeValue) {
    return ObjectState(this);
}

Mesh *GeomObject::GetRenderMesh(TimeValue, INode *, View &, BOOL &needDelete) {
    needDelete = FALSE;
    return nullptr;
}

Mesh *TriObject::GetRenderMesh(TimeValue, INode *, View &, BOOL &needDelete) {
    // The mesh is a member of this object, so the caller must not delete it.
    needDelete = FALSE;
    return &mesh;
}

RefResult SimpleCamera::EvalCameraState(TimeValue, Interval &valid, CameraState *cs) {
    if (!cs)
        return REF_FAIL;
    valid = FOREVER;
    *cs = CameraState();
    cs->fov = fov;
    return REF_SUCCEED;
}

Class_ID SimpleLight::ClassID() {
    switch (state.type) {
    case SPOT_LGT:
        return SPOT_LIGHT_CLASS_ID;
    case DIRECT_LGT:
        return DIR_LIGHT_CLASS_ID;
    case AMBIENT_LGT:
        return AMBIENT_LIGHT_CLASS_ID;
    default:
        return OMNI_LIGHT_CLASS_ID;
    }
}

RefResult SimpleLight::EvalLightState(TimeValue, Interval &valid, LightState *ls) {
    if (!ls)
        return REF_FAIL;
    valid = FOREVER;
    *ls = state;
    return REF_SUCCEED;
}

ObjectState IDerivedObject::Eval(TimeValue t) {
    Object *obj = base_ ? base_->Eval(t).obj : nullptr;
    // Modifiers run from the last entry to the first, each on the previous one's result; a null
    // result ends the chain.
    for (auto it = mods_.rbegin(); it != mods_.rend() && obj; ++it)
        obj = (*it)->Apply(t, obj);
    return ObjectState(obj);
}
