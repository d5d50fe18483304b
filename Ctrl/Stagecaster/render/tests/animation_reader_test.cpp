// The .ani and .obj readers on small files made by the fixture writer.
#include "BoneAnimationSet.h"
#include "CSR_ObjAnimation.h"
#include "ModelFileReader.h"
#include "render_testing/model_file_writer.h"

#include <gtest/gtest.h>

using namespace modelfile;

namespace {

// Gives 1 when the contents are read and 0 when they are refused. The reader is attached to the
// caller's bytes, which may be a temporary: it lives until the full expression with the call ends.
int ReadAni(BoneAnimationSet &set, const std::vector<uint8_t> &bytes) {
    ModelFileReader reader;
    reader.Attach(bytes.data(), bytes.size());
    return ReadAniContents(&set, &reader);
}

int ReadObj(CSR_ObjAnimation &anim, const std::vector<uint8_t> &bytes) {
    ModelFileReader reader;
    reader.Attach(bytes.data(), bytes.size());
    return ReadObjContents(&anim, &reader);
}

} // namespace

TEST(AniReader, TracksKeysAndRootLandInTheSet) {
    AniFile a = TwoBoneAni({0, 40, 80});
    // Different values in x and w, so that a swapped component order would show.
    a.bones[1].keys[2].qx = 0.5f;
    a.bones[1].keys[2].qw = 0.25f;
    BoneAnimationSet set;
    ASSERT_EQ(ReadAni(set, WriteAni(a)), 1);
    EXPECT_EQ(set.BoneCount, 2u);
    EXPECT_EQ(set.Mode, 0);
    EXPECT_EQ(set.LastKeyTime, 80u);
    ASSERT_EQ(set.Bones.size(), 3u); // with the spare track
    // Three root entries and a spare zero one, as with the bone tracks and their keys.
    ASSERT_EQ(set.RootTrack.size(), 4u);
    EXPECT_FLOAT_EQ(set.RootTrack[2].x, 1.0f);
    EXPECT_FLOAT_EQ(set.RootTrack[3].x, 0.0f);
    const CSR_BoneAnimation &b = set.Bones[1];
    const std::span<const BoneKey> keys = set.KeysOf(b);
    // FrameCount leaves the spare key out while the span from KeysOf includes it, hence 3 here and
    // 4 below.
    EXPECT_EQ(b.FrameCount, 3u);
    EXPECT_FLOAT_EQ(b.BindPosition.x, 1.0f);
    EXPECT_FLOAT_EQ(b.BindPosition.y, 2.0f);
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[1].Time, 40u);
    EXPECT_FLOAT_EQ(keys[2].Translation.x, 2.0f);
    EXPECT_FLOAT_EQ(keys[2].Translation.y, 1.0f);
    EXPECT_FLOAT_EQ(keys[2].Rotation.x, 0.5f);
    EXPECT_FLOAT_EQ(keys[2].Rotation.w, 0.25f);
    EXPECT_EQ(keys[3].Time, 0u); // the spare key is zero
    EXPECT_FLOAT_EQ(keys[3].Rotation.w, 0.0f);
    EXPECT_EQ(set.Bones[2].FrameCount, 0u);
    // The spare track has no keys at all, not even a spare one.
    EXPECT_TRUE(set.KeysOf(set.Bones[2]).empty());
}

// The result is the largest time, wherever it stands: {80, 40} gives 80. Compared as signed
// numbers, 0xFFFFFFF0 would be -16 and lose to 5. Bones without keys give 0.
TEST(AniReader, LastKeyTimeIsTheLatestKey) {
    struct Case {
        std::vector<uint32_t> times;
        uint32_t last;
    } cases[] = {
        {{0, 40, 80}, 80},
        {{80, 40}, 80},
        {{0, 0xFFFFFFF0u, 5}, 0xFFFFFFF0u}, // unsigned comparison
        {{}, 0},
    };
    for (const Case &c : cases) {
        BoneAnimationSet set;
        set.LastKeyTime = 999; // reset by every read
        ASSERT_EQ(ReadAni(set, WriteAni(TwoBoneAni(c.times))), 1);
        EXPECT_EQ(set.LastKeyTime, c.last);
    }
}

// Having no bones is a successful read, with result 1. No spare track or root entry is added then,
// so both arrays are truly empty, whereas a set of one bone holds two tracks.
TEST(AniReader, NoBonesGivesAnEmptySet) {
    AniFile zero;
    AniFile headerOnly;
    headerOnly.headerOnly = true;
    for (const AniFile &a : {zero, headerOnly}) {
        BoneAnimationSet set;
        ASSERT_EQ(ReadAni(set, WriteAni(a)), 1);
        EXPECT_EQ(set.BoneCount, 0u);
        EXPECT_EQ(set.LastKeyTime, 0u);
        EXPECT_TRUE(set.Bones.empty());
        EXPECT_TRUE(set.RootTrack.empty());
    }
}

// Refused are the headers of the two other formats and one that breaks off a letter before the end
// of "File". The tracks behind them are well formed, so the header alone decides.
TEST(AniReader, HeaderPrefixDecides) {
    for (const char *header : {"KERV CHA File Ver : 0.200000", "KERV ANI Fil", "KERV OBJ File"}) {
        AniFile a = TwoBoneAni({0, 40});
        a.header = header;
        BoneAnimationSet set;
        EXPECT_EQ(ReadAni(set, WriteAni(a)), 0) << header;
    }
}

TEST(AniReader, ASecondReadReplacesTheTracks) {
    BoneAnimationSet set;
    ASSERT_EQ(ReadAni(set, WriteAni(TwoBoneAni({0, 40, 80}))), 1);
    AniFile one = TwoBoneAni({0, 10});
    // One bone of two keys now follows two bones of three. Had the second read appended or kept
    // anything, the sizes would exceed 1 + 1 tracks and 2 + 1 root entries, and the last time
    // would still be 80.
    one.bones.pop_back();
    ASSERT_EQ(ReadAni(set, WriteAni(one)), 1);
    EXPECT_EQ(set.BoneCount, 1u);
    EXPECT_EQ(set.Bones.size(), 2u);
    EXPECT_EQ(set.RootTrack.size(), 3u);
    EXPECT_EQ(set.LastKeyTime, 10u);
}

TEST(AniReader, EveryKeyOfLongTracksIsRead) {
    // Track lengths around the blocks tracks are copied in, each key and root entry distinct.
    for (size_t frames : {1u, 2u, 63u, 64u, 65u, 127u, 128u, 129u, 257u, 300u}) {
        AniFile a;
        a.root.resize(frames);
        for (size_t b = 0; b < 3; ++b) {
            AniBone bone;
            bone.bind = {float(b), 0.5f, -float(b)};
            for (size_t k = 0; k < frames; ++k) {
                // Steps of a quarter are exact in a float at these sizes, which allows the exact
                // comparisons below. Bone 2, key 3 has f = 3.5: time 23, translation (3.5, -3.5,
                // 7) and rotation (4.5, 5.5, 6.5, 7.5).
                const float f = float(k) + 0.25f * float(b);
                bone.keys.push_back(
                    {static_cast<uint32_t>(7 * k + b), {f, -f, 2 * f}, f + 1, f + 2, f + 3, f + 4});
            }
            a.bones.push_back(bone);
        }
        for (size_t k = 0; k < frames; ++k)
            a.root[k] = {float(k), float(k) * 2, -1.0f};
        BoneAnimationSet set;
        ASSERT_EQ(ReadAni(set, WriteAni(a)), 1) << frames;
        // The latest key is the last one of bone 2: for 300 frames 7 * 299 + 2 = 2095.
        EXPECT_EQ(set.LastKeyTime, 7 * (frames - 1) + 2) << frames;
        ASSERT_EQ(set.RootTrack.size(), frames + 1);
        for (size_t k = 0; k < frames; ++k) {
            EXPECT_EQ(set.RootTrack[k].x, float(k));
            EXPECT_EQ(set.RootTrack[k].y, float(k) * 2);
            EXPECT_EQ(set.RootTrack[k].z, -1.0f);
        }
        EXPECT_EQ(set.RootTrack[frames].x, 0.0f);
        for (size_t b = 0; b < 3; ++b) {
            const CSR_BoneAnimation &bone = set.Bones[b];
            EXPECT_EQ(bone.BindPosition.z, -float(b));
            const std::span<const BoneKey> keys = set.KeysOf(bone);
            // An assertion that ends the test, because the loop and the spare key after it index
            // up to keys[frames].
            ASSERT_EQ(keys.size(), frames + 1) << frames;
            for (size_t k = 0; k < frames; ++k) {
                const BoneKey &key = keys[k];
                const float f = float(k) + 0.25f * float(b);
                ASSERT_EQ(key.Time, 7 * k + b) << frames << " " << b << " " << k;
                ASSERT_EQ(key.Translation.x, f);
                ASSERT_EQ(key.Translation.y, -f);
                ASSERT_EQ(key.Translation.z, 2 * f);
                ASSERT_EQ(key.Rotation.x, f + 1);
                ASSERT_EQ(key.Rotation.y, f + 2);
                ASSERT_EQ(key.Rotation.z, f + 3);
                ASSERT_EQ(key.Rotation.w, f + 4);
            }
            // The spare key follows directly after the last real one, so a block copied one key
            // too far would overwrite its zeros.
            const BoneKey &spare = keys[frames];
            EXPECT_EQ(spare.Time, 0u);
            EXPECT_EQ(spare.Translation.x, 0.0f);
            EXPECT_EQ(spare.Rotation.w, 0.0f);
        }
    }
}

// The conversion negates y and z of the position and of the quaternion and keeps x and w, which is
// a half turn about the x axis: (1, 2, 3) becomes (1, -2, -3). The two have to change together, or
// positions and rotations would be in different axes.
TEST(ObjReader, KeysAreConvertedAndScaleDropped) {
    ObjFile o;
    // A scale of 2, so that the 1 found after the read cannot come from the file.
    o.keys.push_back({0, {1, 2, 3}, 0.1f, 0.2f, 0.3f, 0.9f, {2, 2, 2}});
    o.keys.push_back({33, {-4, 5, 0}, 0, 0, 0, 1, {1, 1, 1}});
    CSR_ObjAnimation anim;
    ASSERT_EQ(ReadObj(anim, WriteObj(o)), 1);
    // No key is current after a read.
    EXPECT_EQ(anim.CurrentKey, -1);
    EXPECT_EQ(anim.KeyCount, 2u);
    EXPECT_EQ(anim.LastKeyTime, 33u);
    // Exactly the keys of the file: unlike the tracks of an .ani file, these have no spare key at
    // the end.
    ASSERT_EQ(anim.Keys.size(), 2u);
    const TransformKey &k = anim.Keys[0];
    EXPECT_EQ(k.Frame, 0u);
    EXPECT_FLOAT_EQ(k.Position.x, 1);
    EXPECT_FLOAT_EQ(k.Position.y, -2);
    EXPECT_FLOAT_EQ(k.Position.z, -3);
    EXPECT_FLOAT_EQ(k.Quaternion.x, 0.1f);
    EXPECT_FLOAT_EQ(k.Quaternion.y, -0.2f);
    EXPECT_FLOAT_EQ(k.Quaternion.z, -0.3f);
    EXPECT_FLOAT_EQ(k.Quaternion.w, 0.9f);
    EXPECT_FLOAT_EQ(k.Scale.x, 1);
    EXPECT_FLOAT_EQ(k.Scale.y, 1);
    EXPECT_FLOAT_EQ(k.Scale.z, 1);
    EXPECT_FLOAT_EQ(k.Rotation.x, 0);
    EXPECT_EQ(anim.Keys[1].Frame, 33u);
    EXPECT_FLOAT_EQ(anim.Keys[1].Position.x, -4);
    EXPECT_FLOAT_EQ(anim.Keys[1].Position.y, -5);
}

TEST(ObjReader, LastKeyTimeIsTheLastKeyRead) {
    ObjFile o;
    o.keys = {{100}, {50}};
    CSR_ObjAnimation anim;
    ASSERT_EQ(ReadObj(anim, WriteObj(o)), 1);
    EXPECT_EQ(anim.LastKeyTime, 50u);
}

TEST(ObjReader, NoKeysAndHeaderOnlyAreEmpty) {
    ObjFile none;
    ObjFile headerOnly;
    headerOnly.headerOnly = true;
    for (const ObjFile &o : {none, headerOnly}) {
        CSR_ObjAnimation anim;
        // A leftover value, which shows that a read without keys still resets the time.
        anim.LastKeyTime = 7;
        ASSERT_EQ(ReadObj(anim, WriteObj(o)), 1);
        EXPECT_EQ(anim.KeyCount, 0u);
        EXPECT_EQ(anim.LastKeyTime, 0u);
        EXPECT_TRUE(anim.Keys.empty());
    }
}

TEST(ObjReader, HeaderPrefixDecides) {
    ObjFile o;
    // With a key present the contents are complete; a file without keys would read as well, so the
    // 0 comes from the header.
    o.keys.push_back({});
    o.header = "KERV ANI File Ver : 0.200000";
    CSR_ObjAnimation anim;
    EXPECT_EQ(ReadObj(anim, WriteObj(o)), 0);
}
