// The OBJ transform animation of one mesh and the CAM path of one target camera.
#include "Rigwriter.h"
#include "SceneConversion.h"

#include <algorithm>
#include <cmath>

namespace {

// Times are in milliseconds of scene time; count is the number of samples from start, one each
// period, that do not pass end.
struct Sampling {
    uint32_t period, start, end, count;
};

Sampling SampleRange(Interface *ip) {
    Interval range = ip->GetAnimRange();
    Sampling s{};
    s.period = SamplePeriod();
    s.start = MsFromTicks(range.Start());
    s.end = MsFromTicks(range.End());
    // The values are unsigned: an end before the start would wrap in the subtraction below, so
    // such a range becomes a single sample.
    if (s.end < s.start)
        s.end = s.start;
    // Start 0, end 1000 and period 300 give 1000 / 300 + 1 = 4 samples, at 0, 300, 600 and 900.
    // The count is written ahead of the samples, so the writers' loops must step exactly this way.
    s.count = (s.end - s.start) / s.period + 1;
    return s;
}

Point3 OffsetPosition(INode *node, TimeValue t) {
    return node->GetObjOffsetPos() * node->GetObjectTM(t);
}

Quat ObjectRotation(INode *node, TimeValue t) {
    Matrix3 tm = node->GetObjectTM(t);
    // Scale is taken out first because a quaternion can only be read properly from a pure
    // rotation.
    tm.NoScale();
    Quat q = node->GetObjOffsetRot() * Quat(tm);
    q.Normalize();
    ConvertQuat(q);
    return q;
}

} // namespace

// Each pose is compared with the one at time 0, the same reference WriteObjectAnimation measures
// from, and not with the start of the range.
std::vector<INode *> Rigwriter::MovingMeshes() {
    std::vector<INode *> moving;
    const Interval range = ip->GetAnimRange();
    if (range.End() <= range.Start())
        return moving;
    // Sampled at most a hundred times over the range, the range's ends included.
    constexpr int kSamples = 100;
    const double span = static_cast<double>(range.End()) - range.Start();
    for (int i = 0; i < ip->GetSelNodeCount(); ++i) {
        INode *node = ip->GetSelNode(i);
        if (!IsExportableMesh(node))
            continue;
        const Matrix3 rest = node->GetObjectTM(0);
        bool moves = false;
        for (int k = 0; k <= kSamples && !moves; ++k) {
            const auto t = static_cast<TimeValue>(range.Start() + span * k / kSamples);
            const Matrix3 at = node->GetObjectTM(t);
            // Rows 0 to 2 hold the axes and row 3 the translation, so turning and scaling count as
            // moving too. The tolerance grows with the value: an entry of 0 must change by more
            // than 0.00001, one of 1000 by more than about 0.01.
            for (int r = 0; r < 4 && !moves; ++r)
                for (int c = 0; c < 3 && !moves; ++c)
                    moves = std::fabs(at.m[r][c] - rest.m[r][c]) > 1e-5f * (1.0f + std::fabs(rest.m[r][c]));
        }
        if (moves)
            moving.push_back(node);
    }
    return moving;
}

bool Rigwriter::ExportObj() {
    if (ip->GetSelNodeCount() == 0) {
        MessageBoxA(nullptr, "You must select a mesh to export", nullptr, MB_OK);
        return false;
    }
    WriteFileHeader(EXPORT_OBJ);
    // This local hides the member of the same name. WriteObjectAnimation returns false before it
    // writes a byte, so trying nodes in turn leaves nothing of the rejected ones in the file.
    INode *written = nullptr;
    for (int i = 0; i < ip->GetSelNodeCount() && !written; ++i)
        if (WriteObjectAnimation(ip->GetSelNode(i)))
            written = ip->GetSelNode(i);
    // The file holds one mesh: the author learns when it is not the one (or not the only one)
    // that moves.
    std::vector<INode *> others = MovingMeshes();
    // This must be asked before the next line removes the written mesh from the list.
    const bool writtenMoves = std::find(others.begin(), others.end(), written) != others.end();
    others.erase(std::remove(others.begin(), others.end(), written), others.end());
    if (written && !others.empty())
        warnings_.push_back(std::string("The .obj file holds the mesh \"") + written->GetName() + "\"" +
                            (writtenMoves ? "" : ", which does not move") + "; \"" + others[0]->GetName() +
                            "\"" + (others.size() > 1 ? " and others move" : " moves") +
                            " too: an .obj file holds one mesh, so export each, selected alone, to its own.");
    return true;
}

// Positions and rotations are relative to the pose at time 0, while the scale is written as
// sampled. The time in front of each sample is scene time, so it begins at the range's start.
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
        // At time 0 both rotations are equal and the quotient is the identity.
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

// Only the first target camera in the selection is written. Unlike the object animation, its
// positions are absolute.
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
        // Both points must already be converted to engine axes here, as in WriteCameras, for the
        // up vector to come out in those axes.
        WritePoint(CameraUpVector(position, target));
    }
}
