// Identifiers of the control module: type library, interfaces, classes, dispatch and event ids,
// resources.
#pragma once

#include "base/unknown.h"

// {41CD4985-74F0-4492-8975-9557D69043BB}
inline constexpr GUID LIBID_StagecasterLib = {
    0x41CD4985, 0x74F0, 0x4492, {0x89, 0x75, 0x95, 0x57, 0xD6, 0x90, 0x43, 0xBB}};
// {EE6379C3-9719-417F-A6FB-699157C44166}
inline constexpr IID DIID__DStagecaster = {
    0xEE6379C3, 0x9719, 0x417F, {0xA6, 0xFB, 0x69, 0x91, 0x57, 0xC4, 0x41, 0x66}};
// {FCEA0E53-D419-45DC-8BB8-45B16C4A8169}
inline constexpr IID DIID__DStagecasterEvents = {
    0xFCEA0E53, 0xD419, 0x45DC, {0x8B, 0xB8, 0x45, 0xB1, 0x6C, 0x4A, 0x81, 0x69}};
// {FC9ABC04-7EDA-477B-9E88-28BB24290475}
inline constexpr CLSID CLSID_Stagecaster = {
    0xFC9ABC04, 0x7EDA, 0x477B, {0x9E, 0x88, 0x28, 0xBB, 0x24, 0x29, 0x04, 0x75}};
// {A4F46460-8017-495F-B240-6EA7D51FC090}
inline constexpr CLSID CLSID_StagecasterPropPage = {
    0xA4F46460, 0x8017, 0x495F, {0xB2, 0x40, 0x6E, 0xA7, 0xD5, 0x1F, 0xC0, 0x90}};

inline constexpr const wchar_t *kStagecasterProgId = L"STAGECASTER.StagecasterCtrl.1";
inline constexpr const wchar_t *kStagecasterPropPageProgId = L"STAGECASTER.StagecasterPropPage.1";
inline constexpr unsigned short kTypeLibMajor = 1;
inline constexpr unsigned short kTypeLibMinor = 0;

// Dispatch ids of _DStagecaster.
enum : long {
    DISPID_STAGECASTER_ABOUTBOX = -552,
    DISPID_STAGECASTER_SETVIEW = 1,
    DISPID_STAGECASTER_RESETVIEW = 2,
    DISPID_STAGECASTER_DESTROYVIEW = 3,
    DISPID_STAGECASTER_CLEARVIEW = 4,
    DISPID_STAGECASTER_GETSPACESCRIPT = 5,
    DISPID_STAGECASTER_ENABLEEVENT = 6,
    DISPID_STAGECASTER_SAVETOIMAGEFILE = 7,
};

// Dispatch ids of _DStagecasterEvents.
enum : long {
    DISPID_STAGECASTER_SPACEACTION = 1,
    DISPID_STAGECASTER_ONMOUSEMOVE = 2,
    DISPID_STAGECASTER_ONMOUSEUP = 3,
    DISPID_STAGECASTER_ONMOUSEDOWN = 4,
};

// Resources.
enum : unsigned {
    IDS_STAGECASTER = 1,
    IDS_STAGECASTER_PPG = 2,
    IDS_STAGECASTER_PPG_CAPTION = 200,
    IDB_STAGECASTER = 1,
    IDD_ABOUTBOX_STAGECASTER = 1,
    IDD_PROPPAGE_STAGECASTER = 200,
    IDI_ABOUTDLL = 1,
};

// Misc status: activate when visible, set client site first, inside-out, cannot link inside,
// recompose on resize.
inline constexpr unsigned long kStagecasterMiscStatus = 0x20191;
