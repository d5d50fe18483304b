// Basic host types: time in ticks, intervals, class identifiers, super class numbers.
#pragma once

#include <base/types.h>

#include <climits>

// Functions of the host itself; a plug-in finds them in the program that loads it.
#define SC_MAXSDK_HOST __attribute__((visibility("default")))

using TimeValue = int;
using SClass_ID = ULONG;
using MtlID = WORD;

// The host counts time in ticks, 4800 per second.
constexpr int TIME_TICKSPERSEC = 4800;
constexpr TimeValue TIME_NegInfinity = INT_MIN;
constexpr TimeValue TIME_PosInfinity = INT_MAX;

class Interval {
public:
    Interval() : start_(TIME_NegInfinity), end_(TIME_PosInfinity) {}
    Interval(TimeValue start, TimeValue end) : start_(start), end_(end) {}
    TimeValue Start() const { return start_; }
    TimeValue End() const { return end_; }
    void Set(TimeValue start, TimeValue end) {
        start_ = start;
        end_ = end;
    }
    void SetInfinite() { Set(TIME_NegInfinity, TIME_PosInfinity); }
    bool operator==(const Interval &o) const { return start_ == o.start_ && end_ == o.end_; }

private:
    TimeValue start_;
    TimeValue end_;
};

// The interval that holds every time.
inline const Interval FOREVER(TIME_NegInfinity, TIME_PosInfinity);

class Class_ID {
public:
    constexpr Class_ID() : a_(0xffffffff), b_(0xffffffff) {}
    constexpr Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}
    constexpr ULONG PartA() const { return a_; }
    constexpr ULONG PartB() const { return b_; }
    constexpr bool operator==(const Class_ID &o) const { return a_ == o.a_ && b_ == o.b_; }
    constexpr bool operator!=(const Class_ID &o) const { return !(*this == o); }

private:
    ULONG a_;
    ULONG b_;
};

// Super classes.
constexpr SClass_ID GEN_DERIVOB_CLASS_ID = 0x2;
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID HELPER_CLASS_ID = 0x70;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xc00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0xc10;
constexpr SClass_ID SCENE_EXPORT_CLASS_ID = 0xa20;
constexpr SClass_ID OSM_CLASS_ID = 0x810;
constexpr SClass_ID CTRL_MATRIX3_CLASS_ID = 0x9008;

// Classes the exporter tells apart.
constexpr Class_ID TRIOBJ_CLASS_ID(0x0009, 0);
constexpr Class_ID BONE_OBJ_CLASSID(0x28bf6e8d, 0x2ecca840);
constexpr Class_ID DUMMY_CLASS_ID(0x876234, 0);
constexpr Class_ID TARGET_CLASS_ID(0x1020, 0);
constexpr Class_ID LOOKAT_CAM_CLASS_ID(0x1002, 0);
constexpr Class_ID OMNI_LIGHT_CLASS_ID(0x1011, 0);
constexpr Class_ID SPOT_LIGHT_CLASS_ID(0x1012, 0);
constexpr Class_ID DIR_LIGHT_CLASS_ID(0x1013, 0);
constexpr Class_ID AMBIENT_LIGHT_CLASS_ID(0x1014, 0);
constexpr Class_ID PRS_CONTROL_CLASS_ID(0x2005, 0);
constexpr Class_ID BIPSLAVE_CONTROL_CLASS_ID(0x9154, 0);
constexpr Class_ID BIPBODY_CONTROL_CLASS_ID(0x9156, 0);
constexpr Class_ID DMTL_CLASS_ID(0x2, 0);
constexpr Class_ID MULTI_CLASS_ID(0x200, 0);
constexpr Class_ID BMTEX_CLASS_ID(0x240, 0);

// Standard material sub-texture slots.
constexpr int ID_AM = 0;
constexpr int ID_DI = 1;
constexpr int ID_SP = 2;
constexpr int NTEXMAPS = 12;

// Frames per second of the scene (integer, as the host keeps it). Default 30.
SC_MAXSDK_HOST int GetFrameRate();
// Sets the frame rate; values below 1 are ignored.
SC_MAXSDK_HOST void SetFrameRate(int framesPerSecond);
