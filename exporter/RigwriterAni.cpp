// The ANI bone animation file: every bone's sampled track plus the first bone's root motion.
#include "Rigwriter.h"
#include "SceneConversion.h"

#include <string>

// An empty selection is the one case refused here. WriteBoneAnimation returns nothing, so a
// selection without a mesh or a scene without bones warns the user and still counts as an export.
bool Rigwriter::ExportAni() {
    if (ip->GetSelNodeCount() == 0) {
        MessageBoxA(nullptr, "You must select a mesh to export", nullptr, MB_OK);
        return false;
    }
    CountSelection();
    WriteFileHeader(EXPORT_ANI);
    WriteBoneAnimation();
    return true;
}

namespace {

// The file is still written as the format has it; the user learns why it moves nothing.
void Warn(const std::string &why) {
    const std::string text = "The animation file holds no bone tracks: " + why + ".";
    MessageBoxA(nullptr, text.c_str(), "Warning", MB_OK);
}

} // namespace

// After the header come the bone count, then one AniTrack record with frame count and rate, then
// the tracks. A scene without bones gets a count of zero and nothing after it.
void Rigwriter::WriteBoneAnimation() {
    INode *node = nullptr;
    // The mesh is only a condition for going on: WriteBoneTracks ignores the node it is given, and
    // the bones are gathered from the scene root, selected or not.
    for (int i = 0; i < ip->GetSelNodeCount() && !node; ++i)
        if (IsExportableMesh(ip->GetSelNode(i)))
            node = ip->GetSelNode(i);
    if (!node) {
        Warn("the selection holds no mesh (it holds " + DescribeSelectionKinds() + ")");
        return;
    }
    INode *root = ip->GetRootNode();
    int boneCount = CountBones(root);
    if (boneCount == 0) {
        // What the animation moves decides which file holds it.
        const std::vector<INode *> moving = MovingMeshes();
        std::string names;
        // At most four meshes are named so that the message stays short: six moving ones give four
        // names and "and 2 more".
        for (size_t i = 0; i < moving.size() && i < 4; ++i)
            names += std::string(i ? ", \"" : "\"") + moving[i]->GetName() + "\"";
        if (moving.size() > 4)
            names += " and " + std::to_string(moving.size() - 4) + " more";
        const Interval range = ip->GetAnimRange();
        if (!moving.empty())
            Warn("the scene has no bones, and its animation moves meshes by their own transforms (" + names +
                 "): export a moving mesh, selected alone, to an .obj file (object transform animation) "
                 "for the engine to play it");
        else
            Warn(std::string("the scene has no bones (no skin names a node), so its animation drives none") +
                 (range.End() > range.Start() ? ". No selected mesh moves over the animation range either; "
                                                "changes of shape (morph targets) are held by none of the "
                                                "exporter's files"
                                              : ""));
        WriteU32(0);
        return;
    }
    // The tracks hold keys and bind positions alone: the skin's weights are not read.
    std::vector<BoneRecord> bones(boneCount);
    // The hierarchy goes in first, from the root with parent index -1; SampleBoneKeys then works
    // on the same records, and WriteBoneTracks reads their bind positions and keys.
    BuildBoneHierarchy(root, root, -1, bones);
    Interval range = ip->GetAnimRange();
    uint32_t period = SamplePeriod();
    sampleDelay = period;
    uint32_t keyCount = SampleBoneKeys(root, range.Start(), range.End(), period, bones);
    WriteU32(static_cast<uint32_t>(boneCount));
    WriteRecord(modellayout::AniTrack{.frameCount = keyCount, .framesPerSecond = static_cast<uint32_t>(GetFrameRate())});
    WriteBoneTracks(node, bones, static_cast<uint32_t>(boneCount), keyCount);
}

// Writes keyCount root points, then for each bone its bind position and its keys. No key count is
// written per bone, so a reader finds the next bone only if each bone holds keyCount keys.
void Rigwriter::WriteBoneTracks(INode *, const std::vector<BoneRecord> &bones, uint32_t boneCount,
                                uint32_t keyCount) {
    INode *root = ip->GetRootNode();
    Point3 mean;
    for (const BoneRecord &b : bones)
        mean += Point3(b.bindPosition[0], b.bindPosition[1], b.bindPosition[2]);
    // The mean must be formed as in WriteBoneRecords, or the tracks and the model file would sit
    // around different centres. Bones at x 0 and 4 have mean 2 and are written at -2 and 2.
    if (!bones.empty())
        mean = mean / static_cast<float>(bones.size());

    // Root motion of bone 0, sampled from scene time 0.
    INode *first = GetBoneByIndex(root, 0);
    uint32_t period = SamplePeriod();
    Point3 origin;
    for (uint32_t k = 0; k < keyCount; ++k) {
        Matrix3 m = GetNoScaleNodeTM(first, TicksFromMs(k * period));
        ConvertMatrix(m);
        Point3 t = m.GetTrans();
        if (k == 0)
            origin = t;
        // Each point is relative to the first sample, so the first one written is zero.
        // Subtracting the skeleton's centre is not needed here, as a fixed shift cancels out in
        // the difference.
        WritePoint(t - origin);
    }
    for (uint32_t b = 0; b < boneCount && b < bones.size(); ++b) {
        const BoneRecord &rec = bones[b];
        WritePoint(Point3(rec.bindPosition[0], rec.bindPosition[1], rec.bindPosition[2]) - mean);
        // Keys are in model space, which the mesh file has moved to the skeleton's centre.
        for (const BoneKey &key : rec.keys)
            WriteRecord(modellayout::AniKey{.time = key.time,
                                            .translation = {key.tx - mean.x, key.ty - mean.y, key.tz - mean.z},
                                            .qx = key.qx,
                                            .qy = key.qy,
                                            .qz = key.qz,
                                            .qw = key.qw});
    }
}
