/*
 * Exercises the area-file loader, the queries that run on a loaded area world, and two velocity
 * helpers. Loader tests build a file in memory, optionally damage it, write it under a test folder
 * and load it through the world's table of import functions, then compare the return code, the
 * record counts and the number of open files. Query tests load a small world first and ask it for
 * points, box traces, line traces, ground and liquid. File handles and the hunk are shared outside
 * the world object, so setup renews them and teardown checks for leaks before it cleans up.
 */
#include "map_testing/AreaTestSupport.h"
#include "MapTestSupport.h"
#include "map_testing/OpenArenaFixture.h"

#include <cstring>

namespace {

// Each test starts with fresh arenas (the area data lives in the hunk) and no open area files.
class AreaTest : public MapStateTest {
protected:
    void SetUp() override {
        MapStateTest::SetUp();
        // Handles live in a table outside the fixture. Closing leftovers here means the count
        // checked in TearDown() concerns this test alone.
        CloseAllAreaFiles();
        CreateSmallZone();
        CreateMainZone();
        CreateHunk();
    }
    void TearDown() override {
        // The count must be read before CloseAllAreaFiles(), which would hide a leaked handle.
        EXPECT_EQ(OpenAreaFileCount(), 0) << "every load closes its file";
        CloseAllAreaFiles();
        MapStateTest::TearDown();
    }

    int32_t Load(const AreaFileBuilder &builder) { return LoadBytes(builder.Build()); }
    // Each call overwrites the same file, so a test can load several worlds in turn into one
    // `world`. The write is checked with EXPECT because ASSERT needs a function returning void; if
    // the write fails, the load still runs.
    int32_t LoadBytes(const std::string &bytes) {
        EXPECT_TRUE(tree.Write("maps/test.aas", bytes));
        return world.LoadAreaFile(Path().c_str());
    }
    std::string Path() const { return tree.BspFolder() + "/maps/test.aas"; }

    // Samples pointers and counts from several lumps rather than checking them all. A failed load
    // has to leave this state even if a good world was loaded before.
    static void ExpectCleared(const AreaWorld &w) {
        EXPECT_EQ(w.loaded, 0);
        EXPECT_EQ(w.nodes.data, nullptr);
        EXPECT_EQ(w.nodes.count, 0);
        EXPECT_EQ(w.planes.data, nullptr);
        EXPECT_EQ(w.areaSettings.count, 0);
        EXPECT_EQ(w.clusters.data, nullptr);
    }

    oa::StyleTree tree;
    // Constructed with the fixture, so before SetUp() creates the zones and the hunk. GoogleTest
    // makes a new fixture for each test, so changes to its import table do not carry over.
    AreaWorld world;
};

TEST_F(AreaTest, ConstructionBindsTheImportTableAndClears) {
    EXPECT_EQ(world.import.open, &AreaOpenFile);
    EXPECT_EQ(world.import.read, &AreaReadFile);
    EXPECT_EQ(world.import.free, &AreaFree);
    EXPECT_EQ(world.import.close, &AreaCloseFile);
    EXPECT_EQ(world.import.pointContents, &PointContents);
    EXPECT_EQ(world.import.alloc, &AreaAlloc);
    EXPECT_EQ(world.import.seek, &AreaSeekFile);
    EXPECT_EQ(world.import.hunkAlloc, &AreaHunkAlloc);
    EXPECT_TRUE(world.variables.empty());
    ExpectCleared(world);
}

TEST_F(AreaTest, LoadCodesByHeader) {
    struct Case {
        const char *name;
        int32_t ident;
        int32_t version;
        int32_t code;
    };
    const Case cases[] = {
        {"version 4", AREA_FILE_IDENT, 4, AREA_LOAD_OK},
        {"version 5 scrambled", AREA_FILE_IDENT, 5, AREA_LOAD_OK},
        {"version 3", AREA_FILE_IDENT, 3, AREA_LOAD_BAD_VERSION},
        {"version 6", AREA_FILE_IDENT, 6, AREA_LOAD_BAD_VERSION},
        {"BSP ident", 0x50534249 /* "IBSP" */, 4, AREA_LOAD_BAD_IDENT},
        {"ident zero", 0, 5, AREA_LOAD_BAD_IDENT},
    };
    // The same world is reused from case to case. The bad version 3 therefore follows a successful
    // version 5 load, and ExpectCleared() then proves that the old data was dropped.
    for (const Case &c : cases) {
        AreaFileBuilder b = TwoRoomWorld();
        b.ident = c.ident;
        b.version = c.version;
        EXPECT_EQ(Load(b), c.code) << c.name;
        EXPECT_EQ(world.loaded, c.code == AREA_LOAD_OK ? 1 : 0) << c.name;
        EXPECT_EQ(OpenAreaFileCount(), 0) << c.name;
        if (c.code == AREA_LOAD_OK) {
            // Valid node indexes are 0 to 3, planes 0 to 5 and areas 0 to 2. The malformed cases
            // further down choose their bad values just outside these ranges.
            EXPECT_EQ(world.nodes.count, 4) << c.name;
            EXPECT_EQ(world.planes.count, 6) << c.name;
            EXPECT_EQ(world.areaSettings.count, 3) << c.name;
            EXPECT_EQ(world.planes.data[2].dist, 100.0f) << c.name;
            EXPECT_EQ(world.checksum, 0) << "the stored checksum is not used";
        } else {
            ExpectCleared(world);
        }
    }
    EXPECT_EQ(world.LoadAreaFile("Resource/oa/Map/bsp/maps/missing.aas"), AREA_LOAD_CANNOT_OPEN);
    ExpectCleared(world);
}

TEST_F(AreaTest, VersionFiveHeaderIsXoredWithMultiplesOf119) {
    AreaFileBuilder b = TwoRoomWorld();
    // Taken before the version changes, so this header is unscrambled and serves as the reference
    // for the byte comparisons.
    const std::string plain = b.Header();
    b.version = AREA_FILE_VERSION;
    const std::string scrambled = b.Header();
    EXPECT_EQ(scrambled[8], plain[8]) << "byte 0 of the scrambled part is unchanged";
    // Scrambling starts at byte 8, after the ident and the version, which have to stay readable to
    // choose the decoding. Byte i of that part is XORed with the low 8 bits of i * 119: 0, 119,
    // 238, then 357 & 255 = 101. The casts avoid comparing a sign-extended char with a positive
    // int.
    EXPECT_EQ(static_cast<unsigned char>(scrambled[9]), static_cast<unsigned char>(plain[9]) ^ 119);
    EXPECT_EQ(static_cast<unsigned char>(scrambled[10]), static_cast<unsigned char>(plain[10]) ^ (238));
    EXPECT_EQ(static_cast<unsigned char>(scrambled[11]),
              static_cast<unsigned char>(plain[11]) ^ ((3 * 119) & 0xFF));
    ASSERT_EQ(Load(b), AREA_LOAD_OK);
    // A value from inside a lump comes out right only if the lump's offset and length were
    // unscrambled correctly.
    EXPECT_EQ(world.nodes.data[2].children[1], 3);
}

TEST_F(AreaTest, EmptyLumpsGetABlockAndCountZero) {
    AreaFileBuilder b = TwoRoomWorld();
    ASSERT_EQ(Load(b), AREA_LOAD_OK);
    // An empty lump still has a non-null pointer, so loops over it must go by the count and not by
    // the pointer.
    EXPECT_NE(world.bboxes.data, nullptr);
    EXPECT_EQ(world.bboxes.count, 0);
    EXPECT_NE(world.reachability.data, nullptr);
    EXPECT_EQ(world.reachability.count, 0);
    uint32_t mark;
    // The hunk writes its mark in the 4 bytes before each block. Finding it there shows that even
    // the empty lump owns a real hunk block.
    std::memcpy(&mark, reinterpret_cast<const char *>(world.bboxes.data) - 4, 4);
    EXPECT_EQ(mark, HunkMemoryMark);
    // One zero byte follows the data of every lump.
    EXPECT_EQ(reinterpret_cast<const char *>(world.nodes.data)[4 * sizeof(AreaNode)], 0);

    // A file whose every lump is empty loads and answers nothing.
    ASSERT_EQ(Load(AreaFileBuilder{}), AREA_LOAD_OK);
    const float p[3] = {1, 2, 3};
    EXPECT_EQ(FindPointArea(world, p), 0);
    EXPECT_EQ(TraceAreaBox(world, p, p, PRESENCE_NORMAL).fraction, 0.0f);
}

TEST_F(AreaTest, RecordCountTruncatesAPartialRecord) {
    AreaFileBuilder b = TwoRoomWorld();
    // 32 * 2 + 5 = 69 bytes, and 69 / 32 gives 2 whole records. The 5 bytes left over are ignored
    // and do not make the load fail.
    b.lumps[AREALUMP_BBOXES] = std::string(32 * 2 + 5, '\0');
    ASSERT_EQ(Load(b), AREA_LOAD_OK);
    EXPECT_EQ(world.bboxes.count, 2);
}

// Malformed files: each fails with code 7, leaves the world cleared and its file closed.
TEST_F(AreaTest, MalformedFilesFailCleanly) {
    struct Case {
        const char *name;
        // Runs before Build(), so the offsets and lengths in the header still agree with the
        // damaged lumps and only the contents are wrong.
        void (*spoilLumps)(AreaFileBuilder &b); // either may be null
        // Runs on the finished bytes, for damage to the header or to the file size that the
        // builder would not produce itself.
        void (*spoilFile)(std::string &file);
    };
    // In the raw header writes, the directory starts at byte 12 and holds an offset and a length
    // of 4 bytes each per lump. Hence 12 + 8 * lump is the offset and 16 + 8 * lump the length.
    // Writing plain integers works because TwoRoomWorld() produces an unscrambled header by
    // default.
    const Case cases[] = {
        {"truncated inside a lump", nullptr, [](std::string &f) { f.resize(f.size() - 10); }},
        {"truncated header", nullptr, [](std::string &f) { f.resize(60); }},
        {"lump past the end", nullptr,
         [](std::string &f) {
             int32_t len = 1 << 20;
             std::memcpy(&f[16 + 8 * AREALUMP_NODES], &len, 4);
         }},
        {"negative lump length", nullptr,
         [](std::string &f) {
             int32_t len = -12;
             std::memcpy(&f[16 + 8 * AREALUMP_PLANES], &len, 4);
         }},
        {"negative lump offset", nullptr,
         [](std::string &f) {
             int32_t off = -100;
             std::memcpy(&f[12 + 8 * AREALUMP_PLANES], &off, 4);
         }},
        {"offset overflowing with the length", nullptr,
         [](std::string &f) {
             // This is 15 below the largest int32_t. Adding the length of the plane lump in 32
             // bits would overflow, so a range check on a wrapped sum could accept the lump.
             int32_t off = 0x7FFFFFF0;
             std::memcpy(&f[12 + 8 * AREALUMP_PLANES], &off, 4);
         }},
        {"node plane out of range",
         [](AreaFileBuilder &b) {
             // The world has six planes, so 6 is the first invalid index.
             reinterpret_cast<AreaNode *>(b.lumps[AREALUMP_NODES].data())[2].planeNum = 6;
         },
         nullptr},
        {"node plane negative",
         [](AreaFileBuilder &b) {
             reinterpret_cast<AreaNode *>(b.lumps[AREALUMP_NODES].data())[1].planeNum = -1;
         },
         nullptr},
        {"odd last plane without its pair",
         [](AreaFileBuilder &b) { b.lumps[AREALUMP_PLANES].resize(5 * sizeof(AreaPlane)); }, nullptr},
        {"child node past the array",
         [](AreaFileBuilder &b) {
             // A positive child is a node index, and with four nodes 4 is one past the end.
             reinterpret_cast<AreaNode *>(b.lumps[AREALUMP_NODES].data())[2].children[1] = 4;
         },
         nullptr},
        {"child node leading back up (a loop)",
         [](AreaFileBuilder &b) {
             // Node 1 lies above node 3, so a descent following this link would go round without
             // end. The loader has to reject it because the queries walk down until they reach an
             // area or solid.
             reinterpret_cast<AreaNode *>(b.lumps[AREALUMP_NODES].data())[3].children[1] = 1;
         },
         nullptr},
        {"child node pointing at itself",
         [](AreaFileBuilder &b) {
             reinterpret_cast<AreaNode *>(b.lumps[AREALUMP_NODES].data())[2].children[0] = 2;
         },
         nullptr},
        {"area without settings",
         [](AreaFileBuilder &b) {
             // A negative child names an area by its negated number, so -3 means area 3, while
             // settings exist for 0 to 2 only.
             reinterpret_cast<AreaNode *>(b.lumps[AREALUMP_NODES].data())[3].children[0] = -3;
         },
         nullptr},
        {"most negative child",
         [](AreaFileBuilder &b) {
             // INT32_MIN has no positive counterpart in 32 bits, so negating it to get an area
             // number would overflow. The range has to be checked without relying on that
             // negation.
             reinterpret_cast<AreaNode *>(b.lumps[AREALUMP_NODES].data())[3].children[0] = INT32_MIN;
         },
         nullptr},
        {"cluster out of range",
         [](AreaFileBuilder &b) {
             reinterpret_cast<AreaSettings *>(b.lumps[AREALUMP_AREASETTINGS].data())[1].cluster = 2;
         },
         nullptr},
        {"portal area without portal",
         [](AreaFileBuilder &b) {
             // A negative cluster is a negated portal number. This one names portal 1, and the
             // world has no such portal.
             reinterpret_cast<AreaSettings *>(b.lumps[AREALUMP_AREASETTINGS].data())[1].cluster = -1;
         },
         nullptr},
        {"reachability span past the array",
         [](AreaFileBuilder &b) {
             auto *s = reinterpret_cast<AreaSettings *>(b.lumps[AREALUMP_AREASETTINGS].data());
             // The reachability lump is empty, so a span of even one record runs past it.
             s[1].numReachableAreas = 1;
         },
         nullptr},
        {"edge vertex out of range",
         [](AreaFileBuilder &b) {
             b.Add(AREALUMP_EDGES, AreaEdge{{0, 0}}); // the dummy edge 0 may name vertex 0 ...
             b.Add(AREALUMP_EDGES, AreaEdge{{0, 0}}); // ... edge 1 may not, without vertexes
         },
         nullptr},
        {"face index out of range", [](AreaFileBuilder &b) { b.Add(AREALUMP_FACEINDEX, int32_t{-1}); },
         nullptr},
        {"area face span past the array",
         [](AreaFileBuilder &b) {
             reinterpret_cast<AreaRecord *>(b.lumps[AREALUMP_AREAS].data())[1].numFaces = 3;
         },
         nullptr},
        {"face area out of range",
         [](AreaFileBuilder &b) {
             b.Add(AREALUMP_FACES, AreaFace{0, 0, 0, 0, 1, 7});
         },
         nullptr},
        {"portal cluster out of range",
         [](AreaFileBuilder &b) {
             b.Add(AREALUMP_PORTALS, AreaPortal{1, 0, 9, {0, 0}});
         },
         nullptr},
        {"cluster portal span past the array",
         [](AreaFileBuilder &b) {
             reinterpret_cast<AreaCluster *>(b.lumps[AREALUMP_CLUSTERS].data())[1].numPortals = 1;
         },
         nullptr},
        {"reachability to a missing area",
         [](AreaFileBuilder &b) {
             AreaReachability r{};
             // Area 3 is one past the last area, 2.
             r.areaNum = 3;
             b.Add(AREALUMP_REACHABILITY, r);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        // A good load first, so that a failed one must also drop what was there.
        ASSERT_EQ(Load(TwoRoomWorld()), AREA_LOAD_OK);
        AreaFileBuilder b = TwoRoomWorld();
        if (c.spoilLumps)
            c.spoilLumps(b);
        std::string file = b.Build();
        if (c.spoilFile)
            c.spoilFile(file);
        EXPECT_EQ(LoadBytes(file), AREA_LOAD_BAD_LUMP) << c.name;
        ExpectCleared(world);
        EXPECT_EQ(OpenAreaFileCount(), 0) << c.name;
        // In the intact world this point is in area 1, so an answer of 0 shows that the query no
        // longer reaches the earlier nodes.
        const float p[3] = {50, 0, 10};
        EXPECT_EQ(FindPointArea(world, p), 0) << c.name;
    }
}

TEST_F(AreaTest, ExhaustedHunkFailsTheLoad) {
    // SetUp() created the hunk, so it is taken away again here. A failed allocation reports the
    // same code as a malformed lump, and the code alone does not tell the two apart.
    ReleaseHunk();
    EXPECT_EQ(Load(TwoRoomWorld()), AREA_LOAD_BAD_LUMP);
    ExpectCleared(world);
}

TEST_F(AreaTest, NoFreeFileHandleCannotOpen) {
    ASSERT_TRUE(tree.Write("maps/test.aas", TwoRoomWorld().Build()));
    std::vector<int32_t> handles;
    int32_t h = 0;
    // Opens the same file until the table is full. Each success takes one handle, and the failing
    // call ends the loop.
    while (AreaOpenFile(Path().c_str(), &h, 0) >= 0)
        handles.push_back(h);
    EXPECT_EQ(handles.size(), static_cast<size_t>(AREA_MAX_FILE_HANDLES - 1)) << "entry 0 is never used";
    // A failed open sets the handle to 0, overwriting the number left by the last success.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(world.LoadAreaFile(Path().c_str()), AREA_LOAD_CANNOT_OPEN);
    // Giving the handles back makes the next load succeed, which shows that closed entries are
    // reused. It also keeps the leak check in TearDown() at 0.
    for (int32_t handle : handles)
        AreaCloseFile(handle);
    EXPECT_EQ(world.LoadAreaFile(Path().c_str()), AREA_LOAD_OK);
}

TEST_F(AreaTest, FileOperations) {
    ASSERT_TRUE(tree.Write("maps/ops.bin", "0123456789"));
    int32_t handle = -5;
    EXPECT_EQ(AreaOpenFile((tree.BspFolder() + "/maps/ops.bin").c_str(), &handle, 1), -1) << "only reading";
    EXPECT_EQ(AreaOpenFile("Resource/oa/Map/bsp/maps/none.bin", &handle, 0), -1);
    // Backslashes and letter case are resolved as the engine writes paths.
    ASSERT_EQ(AreaOpenFile("RESOURCE\\oa\\map\\BSP\\maps\\OPS.BIN", &handle, 0), 10);
    // The two failed opens above took no entry, so the first usable one is still free. The open
    // itself returned 10, the file's length.
    EXPECT_EQ(handle, 1);
    char buffer[16] = {};
    EXPECT_EQ(AreaReadFile(buffer, 4, handle), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    // The origin codes are 0 for current, 1 for end and 2 for start, which is not the order of the
    // C library's SEEK_ constants. After reading 4 bytes, skipping 2 leads to offset 6, hence
    // "67".
    EXPECT_EQ(AreaSeekFile(handle, 2, 0), 0); // from the current position
    EXPECT_EQ(AreaReadFile(buffer, 2, handle), 2);
    EXPECT_EQ(std::string(buffer, 2), "67");
    // Three bytes before the end of 10 is offset 7, so only "789" remains of the 8 bytes asked
    // for.
    EXPECT_EQ(AreaSeekFile(handle, -3, 1), 0); // from the end
    EXPECT_EQ(AreaReadFile(buffer, 8, handle), 3) << "a short read returns what was read";
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(AreaSeekFile(handle, 1, 2), 0); // from the start
    EXPECT_EQ(AreaReadFile(buffer, 1, handle), 1);
    EXPECT_EQ(buffer[0], '1');
    EXPECT_EQ(AreaReadFile(buffer, 1, 0), 0) << "handle 0";
    EXPECT_EQ(AreaReadFile(buffer, 1, 999), 0);
    EXPECT_EQ(AreaSeekFile(999, 0, 2), -1);
    AreaCloseFile(handle);
    // Closing the same handle twice must be harmless.
    AreaCloseFile(handle);
    EXPECT_EQ(AreaReadFile(buffer, 1, handle), 0) << "a closed handle reads nothing";
}

// Queries on the two-room world.
class AreaQueryTest : public AreaTest {
protected:
    void SetUp() override {
        AreaTest::SetUp();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so the queries do not
        // run on a world that failed to load.
        ASSERT_EQ(Load(TwoRoomWorld()), AREA_LOAD_OK);
    }
};

TEST_F(AreaQueryTest, FindPointArea) {
    struct Case {
        float p[3];
        int32_t area;
    };
    // Area 0 is the answer for solid and for points outside the rooms. A point exactly on a plane
    // goes to the back child, so x = 100 belongs to area 1 and z = 0 to the solid floor.
    const Case cases[] = {
        {{50, 0, 10}, 1},  {{150, 0, 10}, 2}, {{100, 5, 5}, 1} /* on x = 100: back child */,
        {{50, 0, -10}, 0}, {{-5, 0, 10}, 0},  {{50, 0, 0}, 0} /* on the floor plane: back, solid */,
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindPointArea(world, c.p), c.area) << c.p[0] << " " << c.p[2];
    world.FreeAreaFile();
    EXPECT_EQ(FindPointArea(world, cases[0].p), 0) << "nothing loaded";
}

TEST_F(AreaQueryTest, BoxTraceStopsAtTheFloorWithThePlaneFacingTheStart) {
    const float start[3] = {50, 0, 10}, end[3] = {50, 0, -10};
    const AreaTrace t = TraceAreaBox(world, start, end, PRESENCE_NORMAL);
    EXPECT_FALSE(t.startSolid);
    // The path is 20 long and is split 0.125 above the floor, after 9.875 units, giving 0.49375.
    // The end position is then pulled back another 0.125 but the fraction is not, so start +
    // fraction * path gives z = 0.125, not the reported 0.25.
    EXPECT_FLOAT_EQ(t.fraction, (10.0f - 0.125f) / 20.0f);
    EXPECT_FLOAT_EQ(t.endPos[2], 0.25f) << "0.125 before the split point, itself 0.125 above the plane";
    EXPECT_EQ(t.endPos[0], 50.0f);
    EXPECT_EQ(t.area, 0) << "solid";
    EXPECT_EQ(t.lastArea, 1);
    EXPECT_EQ(t.planeNum, 0);
    EXPECT_EQ(t.ent, 0);
}

TEST_F(AreaQueryTest, BoxTraceStopsWhereThePresenceIsNotAllowed) {
    const float start[3] = {50, 0, 10}, end[3] = {150, 0, 10};
    AreaTrace t = TraceAreaBox(world, start, end, PRESENCE_NORMAL);
    EXPECT_FALSE(t.startSolid);
    // The boundary is at x = 100, so the split lies at 99.875, and 49.875 / 100 = 0.49875. Pulling
    // back another 0.125 gives the end position 99.75.
    EXPECT_FLOAT_EQ(t.fraction, 0.49875f);
    EXPECT_FLOAT_EQ(t.endPos[0], 99.75f);
    // When presence stops the trace, `area` is the area that refused entry and `lastArea` the one
    // the box was still in.
    EXPECT_EQ(t.area, 2);
    EXPECT_EQ(t.lastArea, 1);
    EXPECT_EQ(t.planeNum, 3) << "plane 2 faces away from the start: its opposite";
    EXPECT_LT(world.planes.data[t.planeNum].normal[0], 0.0f);

    // Area 2 admits a crouching box, so the same path now runs to its end. `area` stays 0 because
    // nothing blocked it; `lastArea` tells where it finished.
    t = TraceAreaBox(world, start, end, PRESENCE_CROUCH);
    EXPECT_FALSE(t.startSolid);
    EXPECT_EQ(t.fraction, 1.0f);
    EXPECT_EQ(t.endPos[0], 150.0f);
    EXPECT_EQ(t.area, 0);
    EXPECT_EQ(t.planeNum, 0);
    EXPECT_EQ(t.lastArea, 2);
}

TEST_F(AreaQueryTest, BoxTraceStartingInSolid) {
    const float start[3] = {-5, 0, 10}, end[3] = {50, 0, 10};
    const AreaTrace t = TraceAreaBox(world, start, end, PRESENCE_NORMAL);
    EXPECT_TRUE(t.startSolid);
    EXPECT_EQ(t.fraction, 0.0f);
    EXPECT_EQ(t.endPos[0], -5.0f);
    EXPECT_EQ(t.endPos[2], 10.0f);

    // Without a loaded world the result is all zeros: the end position is the origin rather than
    // the start, and startSolid is false. A fraction of 0 therefore does not imply a start in
    // solid.
    world.FreeAreaFile();
    const AreaTrace none = TraceAreaBox(world, start, end, PRESENCE_NORMAL);
    EXPECT_FALSE(none.startSolid);
    EXPECT_EQ(none.fraction, 0.0f);
    EXPECT_EQ(none.endPos[0], 0.0f);
    EXPECT_EQ(none.area, 0);
}

TEST_F(AreaQueryTest, LineTraceListsAreasWithEntryPoints) {
    const float start[3] = {50, 0, 10}, end[3] = {150, 0, 10};
    int32_t areas[AREA_LINE_MAX_AREAS];
    float points[AREA_LINE_MAX_AREAS][3];
    // The first point is the start itself, and later ones are where the line enters the next area.
    // The crossing is exactly at x = 100, without the 0.125 margin of the box trace. Presence
    // plays no part: area 2 is listed although it refuses a standing box.
    ASSERT_EQ(TraceAreaLine(world, start, end, areas, points), 2);
    EXPECT_EQ(areas[0], 1);
    EXPECT_EQ(areas[1], 2);
    EXPECT_EQ(points[0][0], 50.0f);
    EXPECT_FLOAT_EQ(points[1][0], 100.0f);

    // Through the floor: the solid piece is skipped.
    const float down[3] = {50, 0, -10};
    EXPECT_EQ(TraceAreaLine(world, start, down, areas, nullptr), 1);
    EXPECT_EQ(areas[0], 1);

    world.FreeAreaFile();
    // A marker value, to show that the call writes 0 to the first entry even when it finds no
    // area.
    areas[0] = 77;
    EXPECT_EQ(TraceAreaLine(world, start, end, areas, points), 0);
    EXPECT_EQ(areas[0], 0);
}

TEST_F(AreaQueryTest, GroundBelowWithinTenUnits) {
    struct Case {
        float height;
        int32_t onGround;
    };
    // With a probe of ten units, 9.5 ends at -0.5 and crosses the floor at z = 0, while 15 ends at
    // 5 and misses it.
    const Case cases[] = {{5, 1}, {9.5f, 1}, {15, 0}, {-1, 0} /* inside the floor: starts solid */};
    for (const Case &c : cases) {
        const float origin[3] = {50, 0, c.height};
        EXPECT_EQ(IsOnGround(world, origin, PRESENCE_NORMAL), c.onGround) << c.height;
    }
    const float origin[3] = {50, 0, 5};
    world.FreeAreaFile();
    EXPECT_EQ(IsOnGround(world, origin, PRESENCE_NORMAL), 0);
}

TEST_F(AreaTest, LineTraceStopsAtTwentyAreas) {
    // The chain has a boundary every 10 units along x, so area n begins at 10 * (n - 1). Thirty
    // splits give 31 areas, the last being everything beyond x = 300.
    ASSERT_EQ(Load(ChainWorld(30)), AREA_LOAD_OK);
    const float start[3] = {5, 0, 0}, end[3] = {400, 0, 0};
    int32_t areas[AREA_LINE_MAX_AREAS];
    float points[AREA_LINE_MAX_AREAS][3];
    // The line crosses all 31 areas, but the list stops at 20, the first ones along the path. The
    // caller's arrays need no more room than that.
    ASSERT_EQ(TraceAreaLine(world, start, end, areas, points), 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(areas[i], i + 1);
        if (i > 0) {
            EXPECT_FLOAT_EQ(points[i][0], 10.0f * static_cast<float>(i));
        }
    }
    const AreaTrace t = TraceAreaBox(world, start, end, PRESENCE_NORMAL);
    EXPECT_EQ(t.fraction, 1.0f);
    // The box trace keeps no list and so is not bound by the limit of 20.
    EXPECT_EQ(t.lastArea, 31);
    const float inside[3] = {255, 0, 0};
    EXPECT_EQ(FindPointArea(world, inside), 26);
}

TEST_F(AreaTest, DeepTreesStopTheTracesQuietlyWhenTheStackIsFull) {
    ASSERT_EQ(Load(ChainWorld(200)), AREA_LOAD_OK);
    // Going down the chain every split leaves a piece behind, so the stack fills.
    const float start[3] = {2005, 0, 0}, end[3] = {1, 0, 0};
    const AreaTrace t = TraceAreaBox(world, start, end, PRESENCE_NORMAL);
    EXPECT_FALSE(t.startSolid);
    EXPECT_EQ(t.fraction, 0.0f) << "the result built so far";
    int32_t areas[AREA_LINE_MAX_AREAS];
    // The stack fills before the first area is reached, so the list is empty.
    EXPECT_EQ(TraceAreaLine(world, start, end, areas, nullptr), 0);
    const float inside[3] = {1995, 0, 0};
    // A point lies on one side of each plane and leaves no pieces behind, so depth does not limit
    // this query.
    EXPECT_EQ(FindPointArea(world, inside), 200);
}

// Stands in for the contents lookup. The import table holds a plain function pointer with no room
// for an object, so the answer to give and the point received are kept in static members.
struct FakeContents {
    static int32_t bits;
    static float asked[3];
    static int32_t Answer(const float point[3], BspWorld *) {
        // Copies the coordinates, because the caller's point need not outlive the call.
        std::memcpy(asked, point, sizeof asked);
        return bits;
    }
};
int32_t FakeContents::bits = 0;
float FakeContents::asked[3] = {};

TEST_F(AreaTest, CheckLiquidTakesTheLastMatchingKind) {
    struct Case {
        int32_t contents;
        int32_t kind;
    };
    // The kinds are tested in the order water, slime, lava, and a later match replaces an earlier
    // one. Water with lava therefore gives lava. Other bits, such as solid, neither count nor
    // interfere.
    const Case cases[] = {
        {0, 0},
        {1 /* solid */, 0},
        {CONTENTS_WATER, LIQUID_WATER},
        {CONTENTS_SLIME, LIQUID_SLIME},
        {CONTENTS_LAVA, LIQUID_LAVA},
        {CONTENTS_WATER | CONTENTS_LAVA, LIQUID_LAVA},
        {CONTENTS_WATER | CONTENTS_SLIME, LIQUID_SLIME},
        {CONTENTS_WATER | 1, LIQUID_WATER},
    };
    world.import.pointContents = FakeContents::Answer;
    const float point[3] = {10, 20, 30};
    for (const Case &c : cases) {
        FakeContents::bits = c.contents;
        // Starts at -1, so that the 0 expected for no liquid must have been written by the call.
        int32_t kind = -1;
        EXPECT_EQ(CheckLiquid(world, point, nullptr, &kind), c.kind != 0 ? 1 : 0) << c.contents;
        EXPECT_EQ(kind, c.kind) << c.contents;
        // 30 - 2 = 28; only z is lowered.
        EXPECT_EQ(FakeContents::asked[2], 28.0f) << "asked 2 units below";
        EXPECT_EQ(FakeContents::asked[0], 10.0f);
    }
    // With no lookup function set, the answer is no liquid, and the kind is still written.
    world.import.pointContents = nullptr;
    int32_t kind = -1;
    EXPECT_EQ(CheckLiquid(world, point, nullptr, &kind), 0);
    EXPECT_EQ(kind, 0);
}

TEST(AreaMovement, ApplyFriction) {
    struct Case {
        float v[3];
        float friction, stop, frame;
        float out[3];
    };
    // The drop is max(speed, stop) * friction * frame, using horizontal speed only. In the first
    // case the speed is 5 and the drop 10 * 1 * 0.1 = 1, so x and y are scaled by 4 / 5 and z
    // stays 7. In the third the drop of 100 exceeds the speed, and the result is held at zero
    // instead of reversing.
    const Case cases[] = {
        {{3, 4, 7}, 1, 10, 0.1f, {2.4f, 3.2f, 7}}, // below stop speed: control is the stop speed
        {{30, 40, 0}, 1, 10, 0.1f, {27, 36, 0}},   // above: control is the speed, 50 - 5 = 45
        {{3, 4, 7}, 10, 10, 1, {0, 0, 7}},         // never below zero
        {{0, 0, 9}, 5, 10, 1, {0, 0, 9}},          // no horizontal speed: unchanged
        {{3, 4, 7}, 0, 0, 0.05f, {3, 4, 7}},       // the system's settings are all 0
    };
    for (const Case &c : cases) {
        // The function changes the velocity in place, so it works on a copy of the constant table
        // entry.
        float v[3] = {c.v[0], c.v[1], c.v[2]};
        ApplyFriction(v, c.friction, c.stop, c.frame);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.out[i], 1e-5f) << i;
    }
}

TEST(AreaMovement, Accelerate) {
    struct Case {
        float v[3];
        float frame;
        float dir[3];
        float wish, accel;
        float out[3];
    };
    // The step is accel * frame * wish, limited to wish minus the speed already held along dir. In
    // the first case that is 10 * 0.05 * 10 = 5; in the second only 10 - 8 = 2 is missing. In the
    // fourth, the sideways speed of 3 does not count, so z gains the full 4.
    const Case cases[] = {
        {{0, 0, 0}, 0.05f, {1, 0, 0}, 10, 10, {5, 0, 0}},
        {{8, 0, 0}, 0.05f, {1, 0, 0}, 10, 10, {10, 0, 0}},  // step capped at what is missing
        {{12, 0, 0}, 0.05f, {1, 0, 0}, 10, 10, {12, 0, 0}}, // already faster: nothing
        {{0, 3, 0}, 1, {0, 0, 1}, 4, 1, {0, 3, 4}},
        {{1, 2, 3}, 0.05f, {0, 0, 0}, 0, 0, {1, 2, 3}}, // zero wish: nothing
    };
    for (const Case &c : cases) {
        float v[3] = {c.v[0], c.v[1], c.v[2]};
        Accelerate(v, c.frame, c.dir, c.wish, c.accel);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(v[i], c.out[i], 1e-5f) << i;
    }
}

} // namespace
