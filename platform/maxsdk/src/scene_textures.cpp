#include "scene_textures.h"

#include "base/path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

namespace sc::maxsdk {

namespace {

namespace fs = std::filesystem;

// Image files the engine reads, by extension.
constexpr std::string_view kImageExtensions[] = {".tga", ".jpg", ".jpeg", ".png", ".bmp", ".dds"};

std::string Lower(std::string_view s) {
    std::string out(s);
    // Taking the character as unsigned matters, because tolower is undefined for negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool IsImageFile(const fs::path &p) {
    const std::string ext = Lower(p.extension().string());
    return std::find(std::begin(kImageExtensions), std::end(kImageExtensions), ext) != std::end(kImageExtensions);
}

bool IsFile(const fs::path &p) {
    // With an error code, a path that cannot be examined counts as no file instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The file the components name below `folder`, each one matched in any letter case as the file
// layer matches it, or empty.
fs::path FindBelow(const fs::path &folder, const std::vector<std::string> &components) {
    std::string joined = folder.string();
    for (const std::string &c : components)
        joined += '/' + c;
    const fs::path at = sc::ResolvePath(std::string_view(joined));
    return IsFile(at) ? at : fs::path();
}

// The skin of a model file that lists none: the image beside it named after the model, else the
// first (in name order) whose name begins with the model's.
fs::path ModelSkinBeside(const fs::path &folder, const std::string &modelStem) {
    const std::string stem = Lower(modelStem);
    if (stem.empty())
        return {};
    std::vector<fs::path> same, longer;
    std::error_code ec;
    // An error in opening or stepping through the folder ends the loop, and what was collected
    // before it is still used.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path &p = it->path();
        if (!IsImageFile(p) || !IsFile(p))
            continue;
        const std::string s = Lower(p.stem().string());
        if (s == stem)
            same.push_back(p);
        else if (s.compare(0, stem.size(), stem) == 0)
            longer.push_back(p);
    }
    std::vector<fs::path> &pick = same.empty() ? longer : same;
    if (pick.empty())
        return {};
    // Directory order is unspecified, so sorting makes the choice repeatable.
    std::sort(pick.begin(), pick.end());
    return pick.front();
}

// A name the scene library gives a texture the file does not name ("$texture_dummy.bmp").
bool IsStandIn(const std::string &name) {
    // A name with a slash is taken as a real path even if it starts with '$'.
    return !name.empty() && name[0] == '$' && name.find_first_of("/\\") == std::string::npos;
}

bool IsAbsoluteName(std::string_view n) {
    // Both a leading slash and a drive letter count, whatever system this runs on.
    return (!n.empty() && n[0] == '/') ||
           (n.size() >= 2 && std::isalpha(static_cast<unsigned char>(n[0])) && n[1] == ':');
}

} // namespace

std::string FindSceneTexture(const std::string &scenePath, const std::string &name) {
    std::error_code ec;
    fs::path folder = fs::path(scenePath).parent_path();
    if (folder.empty())
        folder = ".";
    folder = fs::absolute(folder, ec);
    if (ec || name.empty())
        return {};
    if (IsStandIn(name))
        return ModelSkinBeside(folder, fs::path(scenePath).stem().string()).string();
    std::string n = name;
    // Backslashes become slashes first, so that one split serves both styles.
    std::replace(n.begin(), n.end(), '\\', '/');

    std::vector<std::string> components;
    bool climbs = false;
    // The last component ends at n.size(), which puts from one past it and stops the loop. Empty
    // parts, as in "a//b" or after a trailing slash, are dropped.
    for (size_t from = 0; from <= n.size();) {
        size_t to = n.find('/', from);
        if (to == std::string::npos)
            to = n.size();
        std::string c = n.substr(from, to - from);
        from = to + 1;
        if (c.empty() || c == ".")
            continue;
        climbs = climbs || c == "..";
        components.push_back(std::move(c));
    }
    // Without a file name at the end there is nothing to look for.
    if (components.empty() || components.back() == "..")
        return {};
    std::vector<std::vector<std::string>> tries;
    // "maps\wood.jpg" is tried as maps/wood.jpg and then as wood.jpg; "../maps/wood.jpg" only as
    // wood.jpg.
    if (!climbs && !IsAbsoluteName(n) && components.size() > 1)
        tries.push_back(components);
    tries.push_back({components.back()});
    // Any dot in the last component counts as an extension, so "wood.old" is not tried with others
    // added.
    const bool hasExtension = components.back().find('.') != std::string::npos;
    for (const auto &t : tries) {
        if (fs::path found = FindBelow(folder, t); !found.empty())
            return found.string();
        if (hasExtension)
            continue;
        // The order of the list decides between several matches: wood.tga is taken before
        // wood.png.
        for (std::string_view ext : kImageExtensions) {
            std::vector<std::string> withExt = t;
            withExt.back() += ext;
            if (fs::path found = FindBelow(folder, withExt); !found.empty())
                return found.string();
        }
    }
    return {};
}

std::string UnfoundTextureName(const std::string &scenePath, const std::string &name) {
    if (IsStandIn(name))
        return fs::path(scenePath).stem().string() + fs::path(name).extension().string();
    if (name.empty() || name[0] != '/')
        return name;
    return fs::path(name).filename().string();
}

} // namespace sc::maxsdk
