// The OBJ transform animation of one mesh and the CAM path of one target camera.
#include "Rigwriter.h"
#include "SceneConversion.h"

namespace {

struct Sampling {
    uint32_t period, start, end, count;
};

Sampling SampleRange(Interface *ip) {
    Interval range = ip->GetAnimRange();
    Sampling s{};
    s.period = SamplePeriod();
    s.start = MsFromTicks(range.Start());
    s.end = MsFromTicks(range.End());
    if (s.end < s.start)
        s.end = s.start;
    s.count = (s.end - s.start) / s.period + 1;
    return s;
}

Point3 OffsetPosition(INode *node, TimeValue t) {
    return node->GetObjOffsetPos() * node->GetObjectTM(t);
}

Quat ObjectRotation(INode *node, TimeValue t) {
    Matrix3 tm = node->GetObjectTM(t);
    tm.NoScale();
    Quat q = node->GetObjOffsetRot() * Quat(tm);
    q.Normalize();
    ConvertQuat(q);
    return q;
}

} // namespace

bool Rigwriter::ExportObj() {
    if (ip->GetSelNodeCount() == 0) {
        MessageBoxA(nullptr, "You must select a mesh to export", nullptr, MB_OK);
        return false;
    }
    WriteFileHeader(EXPORT_OBJ);
    for (int i = 0; i < ip->GetSelNodeCount(); ++i)
        if (WriteObjectAnimation(ip->GetSelNode(i)))
            break;
    return true;
}

bool Rigwriter::WriteObjectAnimation(INode *node) {
    if (!node || !IsExportableMesh(node))
        return false;
    Sampling s = SampleRange(ip);
    WriteU32(s.count);
    WriteU32(s.period);
    Point3 p0 = OffsetPosition(node, 0);
    ConvertPoint(p0);
    Quat q0 = ObjectRotation(node, 0);
    for (uint32_t t = s.start; t <= s.end; t += s.period) {
        TimeValue ticks = TicksFromMs(t);
        Point3 p = OffsetPosition(node, ticks);
        ConvertPoint(p);
        Quat q = ObjectRotation(node, ticks) / q0;
        Point3 scale = node->GetObjOffsetScale().s * node->GetObjectTM(ticks);
        ConvertPoint(scale);
        WriteU32(t);
        WritePoint(p - p0);
        WriteF32(q.x);
        WriteF32(q.y);
        WriteF32(q.z);
        WriteF32(q.w);
        WritePoint(scale);
    }
    return true;
}

bool Rigwriter::ExportCam() {
    if (ip->GetSelNodeCount() == 0) {
        MessageBoxA(nullptr, "You must select a mesh to export", nullptr, MB_OK);
        return false;
    }
    CountSelection();
    WriteFileHeader(EXPORT_CAM);
    WriteCameraPath();
    return true;
}

void Rigwriter::WriteCameraPath() {
    INode *node = nullptr;
    for (int i = 0; i < ip->GetSelNodeCount() && !node; ++i)
        if (IsTargetCamera(ip->GetSelNode(i)))
            node = ip->GetSelNode(i);
    if (!node)
        return;
    Sampling s = SampleRange(ip);
    WriteU32(s.count);
    WriteU32(s.period);
    for (uint32_t t = s.start; t <= s.end; t += s.period) {
        TimeValue ticks = TicksFromMs(t);
        Point3 position = OffsetPosition(node, ticks);
        ConvertPoint(position);
        Point3 target = OffsetPosition(node->GetTarget(), ticks);
        ConvertPoint(target);
        WriteU32(t);
        WritePoint(position);
        WritePoint(target);
        WritePoint(CameraUpVector(position, target));
    }
}
