/*
 * Handles the sources one at a time, and a failed copy doesn't stop the ones after it, so the
 * result has one outcome for each source. A file is read whole into memory before its target is
 * written.
 */
#include "ResourceImport.h"

#include <fstream>
#include <iterator>

#include "FormatText.h"
#include "XmlReader.h"
#include "base/atomicfile.h"
#include "base/path.h"

std::vector<ImportOutcome> ImportFiles(const std::vector<std::wstring> &sources,
                                       const std::wstring &styleAlias, const std::wstring &folder) {
    std::vector<ImportOutcome> outcomes;
    for (const std::wstring &source : sources) {
        // Status starts as Failed, so the failing branches set only Error.
        ImportOutcome out;
        out.Source = source;
        std::wstring name;
        GetFileName(source, name);
        out.Target = FormatText(L"Resource\\%s\\%s\\%s", Sz(styleAlias), Sz(folder), Sz(name));
        // Checked before the source is opened. Two readable sources named a.bmp from different
        // folders give Copied, then AlreadyThere.
        if (sc::PathExists(out.Target)) {
            out.Status = ImportOutcome::AlreadyThere;
            outcomes.push_back(out);
            continue;
        }
        std::ifstream in(sc::ResolvePath(source), std::ios::binary);
        if (!in) {
            out.Error = "cannot be read";
            outcomes.push_back(out);
            continue;
        }
        // The extra parentheses keep this from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            out.Error = "cannot be read";
            outcomes.push_back(out);
            continue;
        }
        std::string error;
        if (sc::WriteFileAtomic(out.Target, bytes.data(), bytes.size(), &error))
            out.Status = ImportOutcome::Copied;
        else
            out.Error = error;
        outcomes.push_back(out);
    }
    return outcomes;
}
