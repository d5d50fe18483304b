// What the drawing of a map keeps while it draws a frame: the batches of its two phases and the
// projection of the phase being gathered, the scripted surface being drawn with the vertices its
// stages write, and the frame's answers about its scripts. The renderer owns one and hands it to
// each draw of its map (MapRenderer::Frame); BeginFrame starts a frame afresh, and the arrays keep
// their room from frame to frame.
#pragma once

#include "BspWorld.h"
#include "WorldBatches.h"

#include <cstdint>
#include <vector>

struct MapShader;

// A question about a script (SteadyScript, OwnPositionsScript) for the script last asked about in
// the frame being drawn: the surfaces of one script come one after another, and a script's stages
// stay as they are for the frame.
struct ScriptMemo {
    const MapShader *Script = nullptr;
    bool Answer = false;
    // ask(script), asked again only for another script.
    bool Of(const MapShader &script, bool (*ask)(const MapShader &)) {
        if (Script != &script) {
            Answer = ask(script);
            Script = &script;
        }
        return Answer;
    }
};

// The scripted surface being drawn: its kept stages (null: its script is not steady) and whether
// the script's batch holds it.
struct ScriptedSurfaceState {
    int32_t Surface = -1;
    BspWorld::SteadyStages *Steady = nullptr;
    bool TessFilled = false;
};

struct MapFrame {
    MapFrame() = default;
    MapFrame(const MapFrame &) = delete;
    MapFrame &operator=(const MapFrame &) = delete;

    // Off: each draw is made in its place, unbatched and from vertices of its own (the drawing the
    // batched one must equal). A setting: BeginFrame keeps it.
    bool Joining = true;
    FrameBatches Surfaces; // the draws of the planar and soup surfaces
    FrameBatches Patches;  // the draws of the patches
    PhaseView Phase;       // of the phase being gathered
    ScriptedSurfaceState Scripted;
    // The vertices of the scripted surface being prepared (its range of the map's vertex buffer as
    // the stage sees it), and what the stage being drawn reads: StageVertices, or a kept steady
    // stage that holds what StageVertices would.
    std::vector<BspVertex> StageVertices;
    const std::vector<BspVertex> *StageSource = &StageVertices;
    ScriptMemo SteadyScripts;      // SteadyScript
    ScriptMemo OwnPositionScripts; // OwnPositionsScript

    // StageVertices holding what the stage source holds, for a stage to write into.
    std::vector<BspVertex> &WritableStageVertices() {
        if (StageSource != &StageVertices) {
            StageVertices = *StageSource;
            StageSource = &StageVertices;
        }
        return StageVertices;
    }
    // What a frame starts without: no scripted surface, no answers about scripts, no box tested
    // against the view (the batches are cleared as each phase begins).
    void BeginFrame() {
        Scripted = ScriptedSurfaceState{};
        StageSource = &StageVertices;
        SteadyScripts = ScriptMemo{};
        OwnPositionScripts = ScriptMemo{};
        Phase.LastOutside.Valid = false;
    }
};
