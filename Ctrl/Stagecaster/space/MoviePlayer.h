// The movie player of a space: a media graph that renders a file's video, windowless, into the
// render window and its sound to the sound renderer.
#pragma once

#include "base/types.h"

struct IGraphBuilder;
struct IMediaControl;
struct IMediaEventEx;
struct IBasicAudio;
struct IMediaSeeking;
struct IMediaPosition;
struct IVideoFrameStep;
struct IVMRWindowlessControl9;

struct MoviePlayer {
    int32_t State = 0; // 0 stopped, 2 running, 3 closed
    HWND Window = nullptr;
    IGraphBuilder *Graph = nullptr;
    IMediaControl *MediaControl = nullptr;
    IMediaEventEx *MediaEvents = nullptr;
    IBasicAudio *Audio = nullptr;
    IMediaSeeking *Seeking = nullptr;
    IMediaPosition *Position = nullptr;
    IVideoFrameStep *FrameStep = nullptr;
    IVMRWindowlessControl9 *Windowless = nullptr;
    int32_t Volume = 0; // hundredths of a decibel
    bool AudioOnly = false;
    RECT VideoRect{};
    double Rate = 1.0;
};

// State 0 and volume 0, then the graph; a failure stops and releases it and leaves the player
// closed (3).
void OpenMovie(HWND window, const wchar_t *file, MoviePlayer *player);
HRESULT BuildMovieGraph(MoviePlayer *player, const wchar_t *file, HWND window);
// Handles the graph's pending events; at the end of the stream the movie is rewound and the
// player stopped (0).
void PumpMovieEvents(MoviePlayer *player);
void StopMovie(MoviePlayer *player);
void ReleaseMovie(MoviePlayer *player);
// Sets the movie's audio volume (hundredths of a decibel) when it has audio.
void SetMovieVolume(MoviePlayer *player, long volume);
