// Reading a whole space script into the editor's records: settings, App attributes, the Back,
// the actors with their species, the dialogs with their controls, the variables and the event
// Actions with their conditions and animations.
#pragma once

#include <string>
#include <vector>

#include "ItemMessages.h"
#include "SpaceDocument.h"

// The settings a script carries, besides the records. The caller presets the full-screen and
// mini-me values and the current style alias; the reader changes what the script holds.
struct ScriptSettings {
    int RenderRow = 0; // Render combo: 0 none, 1 character, 2 cartoon, 3 pencil
    int ShadowRow = 0; // Shadow combo: 0 none, 1 general, 2 mirror
    std::wstring StyleAlias;
    bool HasSpaceWidth = false;
    int SpaceWidth = 0;
    bool HasSpaceHeight = false;
    int SpaceHeight = 0;
    rw::FullScreenSettings FullScreen;
    rw::MiniMeSettings MiniMe;
};

// The files of the resource library's bone and transform animation sections, in row order.
struct AnimationLibrary {
    std::vector<std::wstring> BoneFiles;
    std::vector<std::wstring> TransformFiles;
};

// Appends the records of `script` to the document (whose space lists the caller emptied) and
// fills `settings`. A script that does not parse yields only the default Back record.
void LoadSpaceScript(const std::wstring &script, SpaceDocument &document, ScriptSettings &settings,
                     const AnimationLibrary *library = nullptr);
// Replaces `variables` by the variables of `script`; nothing for an empty or unparsable text.
void LoadVariables(const std::wstring &script, std::vector<std::unique_ptr<VariableRecord>> &variables);
