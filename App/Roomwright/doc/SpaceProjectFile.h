// The project file (.spa): magic, three names, the explorer entries of Back, Character,
// NPC and Object, and the whole space script.
#pragma once

#include <string>

#include "ItemRecord.h"
#include "RecordList.h"

inline constexpr const wchar_t *kSpaceProjectMagic = L"SpaceProject ver0.1";

struct SpaceProjectData {
    std::wstring Title;
    std::wstring TemplateName;
    std::wstring VariableProject;
    std::vector<std::unique_ptr<ItemRecord>> Sections[4]; // explorer entries of categories 0 to 3
    std::wstring Script;
};

enum class ProjectReadResult {
    Ok,
    WrongMagic, // not a project file (also an empty or missing one)
    Truncated,  // the magic matched but the file ends before its last field
};

// Writes the project; false when the file could not be created or written completely.
bool WriteSpaceProjectFile(const std::wstring &path, const std::wstring &title,
                           const std::wstring &templateName, const std::wstring &variableProject,
                           const std::vector<std::unique_ptr<ItemRecord>> *const sections[4],
                           const std::wstring &script);

// Reads a whole project into `out` (open-always: a missing file is created empty). Nothing
// is read past the end of the file and no count larger than the data that follows is trusted.
ProjectReadResult ReadSpaceProjectFile(const std::wstring &path, SpaceProjectData &out);

// The space script of the project at `path`; 0 when it is not a complete project file.
int ReadProjectScript(const std::wstring &path, std::wstring &script);
