/*
 * Links nodes into a tree and computes their transforms at a given time: a node's own matrix is
 * multiplied up through its parents, and the object offset is applied before that.
 */
#include <maxsdk/inode.h>

#include <algorithm>

void INode::AttachChild(INode *child) {
    if (!child || child == this)
        return;
    // The old parent lets go first, so that the child is listed under one parent.
    if (child->parent_) {
        auto &siblings = child->parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
    }
    child->parent_ = this;
    children_.push_back(child);
}

void INode::SetLocalTM(const Matrix3 &tm) {
    local_ = tm;
    // A track takes precedence in GetLocalTM, so it must go for the fixed matrix to count.
    track_ = nullptr;
}

void INode::SetLocalTMTrack(std::function<Matrix3(TimeValue)> track) {
    track_ = std::move(track);
}

Matrix3 INode::GetLocalTM(TimeValue t) const {
    return track_ ? track_(t) : local_;
}

Matrix3 INode::GetNodeTM(TimeValue t, Interval *valid) {
    // The result is claimed for this instant alone.
    if (valid)
        *valid = Interval(t, t);
    Matrix3 tm = GetLocalTM(t);
    for (INode *p = parent_; p; p = p->parent_)
        tm = tm * p->GetLocalTM(t);
    return tm;
}

Matrix3 INode::GetObjectTM(TimeValue t, Interval *valid) {
    Matrix3 offset = ScaleMatrix(offsetScale_.s);
    Matrix3 rot;
    offsetRot_.MakeMatrix(rot);
    offset = offset * rot * TransMatrix(offsetPos_);
    return offset * GetNodeTM(t, valid);
}

Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval *valid) {
    return GetObjectTM(t, valid);
}

ObjectState INode::EvalWorldState(TimeValue t, BOOL) {
    if (!object_)
        return ObjectState();
    return object_->Eval(t);
}
