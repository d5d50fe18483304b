/*
 * Stores a project as one fixed run of fields and reads it back in the same order, so a field
 * changed in the writer has to change in the reader too. The file has no field names or offsets:
 * each value is found only by reading those before it. Reading stops at the first field that fails
 * and leaves in the output what was read up to there.
 */
#include "SpaceProjectFile.h"

#include "CountedString.h"
#include "EditorFile.h"

namespace {

// Id, Category, 2 counts, 4 floats and 1 count: the smallest item entry.
constexpr uint64_t kMinEntryBytes = 9 * 4;

void WriteEntry(EditorFile &file, const ItemRecord &item) {
    file.WriteInt32(item.Id);
    file.WriteInt32(item.Category.Stored());
    WriteCountedString(file, item.Species);
    WriteCountedString(file, item.Alias);
    file.WriteFloat(item.XPosition);
    file.WriteFloat(item.YPosition);
    file.WriteFloat(item.YSize); // YSize is stored before XSize
    file.WriteFloat(item.XSize);
    WriteCountedString(file, item.FileUrl);
}

bool ReadText(EditorFile &file, std::wstring &out) {
    std::unique_ptr<std::wstring> value = ReadCountedString(file);
    // On failure `out` keeps its earlier value.
    if (!value)
        return false;
    out = *value;
    return true;
}

bool ReadEntry(EditorFile &file, ItemRecord &item) {
    int32_t category = 0;
    if (!file.ReadInt32(item.Id) || !file.ReadInt32(category))
        return false;
    item.Category = ItemCategory::FromStored(category);
    // The && chain reads in file order and stops at the first failure, so its operands cannot be
    // reordered.
    return ReadText(file, item.Species) && ReadText(file, item.Alias) && file.ReadFloat(item.XPosition) &&
           file.ReadFloat(item.YPosition) && file.ReadFloat(item.YSize) && file.ReadFloat(item.XSize) &&
           ReadText(file, item.FileUrl);
}

} // namespace

bool WriteSpaceProjectFile(const std::wstring &path, const std::wstring &title,
                           const std::wstring &templateName, const std::wstring &variableProject,
                           const std::vector<std::unique_ptr<ItemRecord>> *const sections[4],
                           const std::wstring &script) {
    EditorFile file;
    if (!file.CreateAlways(path))
        return false;
    WriteCountedString(file, kSpaceProjectMagic);
    WriteCountedString(file, title);
    WriteCountedString(file, templateName);
    WriteCountedString(file, variableProject);
    for (int s = 0; s < 4; ++s) {
        // A null section is written as an empty one, with count 0.
        file.WriteInt32(sections[s] ? std::ssize(*sections[s]) : 0);
        if (sections[s])
            for (const auto &item : *sections[s])
                WriteEntry(file, *item);
    }
    WriteCountedString(file, script);
    // The writes are not checked one by one; the result of Close answers for the whole file.
    return file.Close();
}

ProjectReadResult ReadSpaceProjectFile(const std::wstring &path, SpaceProjectData &out) {
    EditorFile file;
    file.OpenAlways(path);
    if (ReadCountedText(file) != kSpaceProjectMagic)
        return ProjectReadResult::WrongMagic;
    if (!ReadText(file, out.Title) || !ReadText(file, out.TemplateName) ||
        !ReadText(file, out.VariableProject))
        return ProjectReadResult::Truncated;
    for (int s = 0; s < 4; ++s) {
        int32_t count = 0;
        // Checked before any entry is allocated: a count of 3 needs at least 108 bytes, so it is
        // refused when 100 remain. The negative test comes first because the cast would turn such
        // a count into a huge one, and the 64-bit product cannot overflow.
        if (!file.ReadInt32(count) || count < 0 ||
            static_cast<uint64_t>(count) * kMinEntryBytes > file.Remaining())
            return ProjectReadResult::Truncated;
        for (int32_t i = 0; i < count; ++i) {
            auto *item = new ItemRecord;
            // The output owns the entry before it is read, so one that breaks off stays as the
            // last, partly filled record.
            out.Sections[s].emplace_back(item);
            if (!ReadEntry(file, *item))
                return ProjectReadResult::Truncated;
        }
    }
    if (!ReadText(file, out.Script))
        return ProjectReadResult::Truncated;
    return ProjectReadResult::Ok;
}

int ReadProjectScript(const std::wstring &path, std::wstring &script) {
    SpaceProjectData data;
    // On failure `script` is left untouched.
    if (ReadSpaceProjectFile(path, data) != ProjectReadResult::Ok)
        return 0;
    script = data.Script;
    return 1;
}
