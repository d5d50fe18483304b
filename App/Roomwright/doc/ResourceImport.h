// Copying chosen files into a style's resource folders (Resource\<style>\<folder>\<name>).
#pragma once

#include <string>
#include <vector>

struct ImportOutcome {
    std::wstring Source;
    std::wstring Target;
    enum Result { Copied, AlreadyThere, Failed } Status = Failed;
    std::string Error; // why a copy failed
};

// Copies each file into the style's folder under its own name. A file already in the folder is
// kept as it is; every copy is written to a temporary file beside the target and renamed, so an
// interrupted copy never leaves a torn file. The outcome of every file, in order.
std::vector<ImportOutcome> ImportFiles(const std::vector<std::wstring> &sources,
                                       const std::wstring &styleAlias, const std::wstring &folder);
