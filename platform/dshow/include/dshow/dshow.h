// A small media-graph layer with the DirectShow interfaces a movie player uses: a filter graph
// that renders a file's streams to a windowless video renderer and an audio renderer, with media
// control, events, seeking, position, audio volume and frame stepping. Files are demuxed and
// decoded with FFmpeg; video frames are presented into the clipping window (as the window's
// frames, what its host shows) and audio plays on the process's audio device.
//
// There is no streaming thread: a running graph decodes up to the process clock whenever it is
// asked for its state or events (a player polls its events on every frame), so playback follows
// the host's clock, also a manual one in tests.
#pragma once

#include "base/types.h"
#include "base/unknown.h"

using REFTIME = double;
using REFERENCE_TIME = LONGLONG; // 100 ns units
using OAFilterState = LONG;

enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };
enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum VMR9Mode { VMR9Mode_Windowed = 1, VMR9Mode_Windowless = 2, VMR9Mode_Renderless = 4 };

#define EC_COMPLETE 0x01
#define EC_USERABORT 0x02
#define EC_ERRORABORT 0x03
#define AM_RENDEREX_RENDERTOEXISTINGRENDERERS 0x01
#define AM_SEEKING_NoPositioning 0x00
#define AM_SEEKING_AbsolutePositioning 0x01
#define VFW_E_CANNOT_RENDER ((HRESULT)0x80040218L)
#define VFW_E_NOT_CONNECTED ((HRESULT)0x80040209L)
#define VFW_E_WRONG_STATE ((HRESULT)0x80040227L)
#define VFW_E_NOT_FOUND ((HRESULT)0x80040216L)
#define VFW_E_CANNOT_CONNECT ((HRESULT)0x80040217L)
#define E_ABORT_WAIT ((HRESULT)0x80004004L)

// {E436EBB3-524F-11CE-9F53-0020AF0BA770}
inline constexpr CLSID CLSID_FilterGraph = {
    0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
// {51B4ABF3-748F-4E3B-A276-C828330E926A}
inline constexpr CLSID CLSID_VideoMixingRenderer9 = {
    0x51B4ABF3, 0x748F, 0x4E3B, {0xA2, 0x76, 0xC8, 0x28, 0x33, 0x0E, 0x92, 0x6A}};
// {79376820-07D0-11CF-A24D-0020AFD79767}
inline constexpr CLSID CLSID_DSoundRender = {
    0x79376820, 0x07D0, 0x11CF, {0xA2, 0x4D, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x67}};

inline constexpr IID IID_IGraphBuilder = {
    0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IFilterGraph2 = {
    0x36B73882, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr IID IID_IMediaControl = {
    0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaEventEx = {
    0x56A868C0, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IMediaSeeking = {
    0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};
inline constexpr IID IID_IMediaPosition = {
    0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IBasicAudio = {
    0x56A868B3, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IVideoFrameStep = {
    0xE46A9787, 0x2B71, 0x444D, {0xA4, 0xB5, 0x1F, 0xAB, 0x7B, 0x70, 0x8D, 0x6A}};
inline constexpr IID IID_IBaseFilter = {
    0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IPin = {
    0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
inline constexpr IID IID_IVMRFilterConfig9 = {
    0x5A804648, 0x4F66, 0x4867, {0x9C, 0x43, 0x4F, 0x5C, 0x82, 0x2C, 0xF1, 0xB8}};
inline constexpr IID IID_IVMRWindowlessControl9 = {
    0x8F537D09, 0xF85E, 0x4414, {0xB2, 0x3B, 0x50, 0x2E, 0x54, 0xC7, 0x99, 0x27}};

struct IPin;
struct IBaseFilter;

struct IEnumPins : IUnknown {
    // Hands out up to `count` pins (each AddRef'd); S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, IPin **pins, ULONG *fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IEnumFilters : IUnknown {
    virtual HRESULT Next(ULONG count, IBaseFilter **filters, ULONG *fetched) = 0;
    virtual HRESULT Reset() = 0;
};

struct IPin : IUnknown {
    virtual HRESULT QueryDirection(PIN_DIRECTION *direction) = 0;
    // The pin this one is connected to (AddRef'd), or VFW_E_NOT_CONNECTED.
    virtual HRESULT ConnectedTo(IPin **pin) = 0;
};

struct IBaseFilter : IUnknown {
    virtual HRESULT EnumPins(IEnumPins **pins) = 0;
};

struct IGraphBuilder : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter *filter, const wchar_t *name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter *filter) = 0;
    virtual HRESULT EnumFilters(IEnumFilters **filters) = 0;
    virtual HRESULT RenderFile(const wchar_t *file, const wchar_t *playList) = 0;
};

struct IFilterGraph2 : IGraphBuilder {
    // Adds a source filter reading the file (a system path).
    virtual HRESULT AddSourceFilter(const wchar_t *file, const wchar_t *name, IBaseFilter **filter) = 0;
    // Connects an output pin to a renderer of the graph that takes its kind of stream.
    virtual HRESULT RenderEx(IPin *pin, DWORD flags, DWORD *context) = 0;
};

struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT GetState(LONG timeoutMs, OAFilterState *state) = 0;
};

struct IMediaEventEx : IUnknown {
    // The next pending event; E_ABORT when there is none within the time-out.
    virtual HRESULT GetEvent(LONG *code, LONG_PTR *param1, LONG_PTR *param2, LONG timeoutMs) = 0;
    virtual HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) = 0;
};

struct IMediaSeeking : IUnknown {
    virtual HRESULT SetPositions(LONGLONG *current, DWORD currentFlags, LONGLONG *stop, DWORD stopFlags) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG *current) = 0;
    virtual HRESULT GetDuration(LONGLONG *duration) = 0;
};

struct IMediaPosition : IUnknown {
    virtual HRESULT put_CurrentPosition(REFTIME seconds) = 0;
    virtual HRESULT get_CurrentPosition(REFTIME *seconds) = 0;
    virtual HRESULT put_Rate(double rate) = 0;
};

struct IBasicAudio : IUnknown {
    // Hundredths of a decibel, -10000..0.
    virtual HRESULT put_Volume(LONG volume) = 0;
    virtual HRESULT get_Volume(LONG *volume) = 0;
};

struct IVideoFrameStep : IUnknown {
    virtual HRESULT CanStep(LONG multiple, IUnknown *filter) = 0;
    virtual HRESULT Step(DWORD frames, IUnknown *filter) = 0;
};

struct IVMRFilterConfig9 : IUnknown {
    virtual HRESULT SetRenderingMode(DWORD mode) = 0;
};

struct IVMRWindowlessControl9 : IUnknown {
    // The size of the connected video stream; E_FAIL when no video is connected.
    virtual HRESULT GetNativeVideoSize(LONG *width, LONG *height, LONG *arWidth, LONG *arHeight) = 0;
    virtual HRESULT SetVideoPosition(const RECT *source, const RECT *destination) = 0;
    virtual HRESULT SetVideoClippingWindow(HWND window) = 0;
    virtual HRESULT SetBorderColor(DWORD colorref) = 0;
    virtual HRESULT RepaintVideo(HWND window, void *dc) = 0;
};

namespace sc::dshow {
// Makes the layer's classes (filter graph, video mixing renderer 9, sound renderer) creatable
// through CoCreateInstance, as an installed media runtime would. Idempotent.
void RegisterClasses();
// Presented video frames since the process started, for checks.
unsigned PresentedFrameCount();
} // namespace sc::dshow
