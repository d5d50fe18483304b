/*
 * Finds entries in the pk3 archives of the installed game packages and hands them to tests as
 * bytes or as files in a temporary tree. The common base is AllArchives, a list sorted so that an
 * overriding archive comes first; ReadEntry, ExtractAll and the entry index each settle on the
 * first usable hit in that order. The archive handles, the list and the index are static, built on
 * first use and kept until the process ends. StyleTree moves the whole process into its tree, so
 * relative paths hold only while it lives.
 */
#include "map_testing/OpenArenaFixture.h"

#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <cstring>
#include <cctype>
#include <strings.h>

namespace fs = std::filesystem;

namespace oa {

namespace {

// unique_ptr skips its deleter for a null pointer, so an archive that failed to open may be stored
// like the others.
struct ZipCloser {
    void operator()(zip_t *z) const { zip_close(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// Archives stay open for the whole process: tests read many entries of the same few archives.
zip_t *OpenArchive(const std::string &path) {
    // The map owns the handles; callers borrow them and must not close them.
    static std::map<std::string, ZipPtr> open;
    auto found = open.find(path);
    if (found == open.end()) {
        int error = 0;
        // A failed open is kept as a null handle, so asking for the same path again gives null
        // without another try.
        found = open.emplace(path, ZipPtr(zip_open(path.c_str(), ZIP_RDONLY, &error))).first;
    }
    return found->second.get();
}

// Use `bytes` only after true: an early failure leaves it as it was, a short read leaves it
// resized.
bool ReadFromArchive(const std::string &archive, const std::string &entry, std::string &bytes) {
    zip_t *z = OpenArchive(archive);
    if (!z)
        return false;
    const zip_int64_t index = zip_name_locate(z, entry.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        return false;
    zip_stat_t stat;
    // The buffer is sized from stat.size, which means something only when the library flags that
    // field as filled in.
    if (zip_stat_index(z, static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t *file = zip_fopen_index(z, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return false;
    bytes.resize(static_cast<size_t>(stat.size));
    // An empty entry needs no read and counts as success (0 == 0). A read error gives -1, which
    // cannot match the size below.
    zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return got == static_cast<zip_int64_t>(stat.size);
}

// Errors of the folder creation are not looked at here: without the folder the open fails, and the
// stream's state reports that.
bool WriteFile(const fs::path &path, const std::string &bytes) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The size test comes first because the pointer arithmetic would otherwise start before the
// string. An empty suffix matches every string.
bool EndsWithNoCase(const std::string &s, const std::string &suffix) {
    return s.size() >= suffix.size() && strcasecmp(s.c_str() + s.size() - suffix.size(), suffix.c_str()) == 0;
}

} // namespace

std::vector<std::string> PackageArchives(const std::string &package) {
    std::vector<std::string> archives;
    // An unknown package prints nothing to stdout, so it yields an empty list rather than an
    // error.
    const std::string command = "dpkg -L " + package + " 2>/dev/null";
    if (FILE *pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string path(line);
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
            // dpkg lists folders as well as files, and may list files since deleted; only regular
            // files present on disk are kept.
            if (EndsWithNoCase(path, ".pk3") && path.find("/baseoa/") != std::string::npos &&
                fs::is_regular_file(path))
                archives.push_back(path);
        }
        pclose(pipe);
    }
    // Archives of one folder load in name order and later ones override: search them backwards.
    std::sort(archives.begin(), archives.end(), std::greater<>());
    return archives;
}

const std::vector<std::string> &AllArchives() {
    static const std::vector<std::string> all = [] {
        std::vector<std::string> list;
        for (const char *package : {kMapPackage, kGameMapPackage, kMiscPackage, kDataPackage, kTexturePackage})
            for (const std::string &a : PackageArchives(package))
                list.push_back(a);
        // All of them share one folder, where archives load in name order and later ones win.
        std::sort(list.begin(), list.end(), [](const std::string &a, const std::string &b) {
            // Comparing file names in descending order puts pak6-misc.pk3 ahead of pak1-maps.pk3,
            // so an entry held by both is served from pak6.
            return fs::path(a).filename() > fs::path(b).filename();
        });
        return list;
    }();
    return all;
}

namespace {

std::string Lower(std::string s) {
    // std::tolower is undefined for negative values other than EOF, hence the cast of a possibly
    // signed char.
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Lower-cased entry name -> the first archive in search order that holds it.
const std::map<std::string, std::string> &EntryIndex() {
    // Empty prefix and suffix let every file entry through. emplace keeps a key that is already
    // there, so the walk in search order leaves each name with its overriding archive.
    static const std::map<std::string, std::string> index = [] {
        std::map<std::string, std::string> out;
        for (const std::string &archive : AllArchives())
            for (const std::string &entry : ListEntries(archive, "", ""))
                out.emplace(Lower(entry), archive);
        return out;
    }();
    return index;
}

} // namespace

bool HasEntry(const std::string &entry) {
    return EntryIndex().count(Lower(entry)) != 0;
}

std::vector<std::string> ListEntries(const std::string &archive, const std::string &prefix,
                                     const std::string &suffix) {
    std::vector<std::string> names;
    zip_t *z = OpenArchive(archive);
    if (!z)
        return names;
    const zip_int64_t count = zip_get_num_entries(z, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
        if (!name)
            continue;
        std::string n(name);
        // Names ending in '/' are folder entries. The names returned keep the archive's own
        // spelling although the comparison ignores case.
        if (n.size() >= prefix.size() && strncasecmp(n.c_str(), prefix.c_str(), prefix.size()) == 0 &&
            EndsWithNoCase(n, suffix) && n.back() != '/')
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadEntry(const std::string &entry, std::string &bytes) {
    // An archive whose copy cannot be read is passed over like one without the entry, and the next
    // one is tried.
    for (const std::string &archive : AllArchives()) {
        if (ReadFromArchive(archive, entry, bytes))
            return true;
    }
    return false;
}

std::vector<std::string> PackageMaps(const std::string &package) {
    std::vector<std::string> maps;
    for (const std::string &archive : PackageArchives(package)) {
        // The 9 is "maps/" (5) plus ".bsp" (4): maps/oa_koth2.bsp has 17 characters, so 8 are
        // taken from position 5, giving oa_koth2.
        for (const std::string &entry : ListEntries(archive, "maps/", ".bsp"))
            maps.push_back(entry.substr(5, entry.size() - 9));
    }
    std::sort(maps.begin(), maps.end());
    // std::unique drops only neighbouring duplicates, so the sort must come first. Duplicates
    // arise when several archives of the package hold the same map.
    maps.erase(std::unique(maps.begin(), maps.end()), maps.end());
    return maps;
}

namespace {

// The name without the extension of its last component, as the map loader looks images up.
std::string Stem(const std::string &name) {
    size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a folder: "a.b/c" stays whole, while "textures/x.tga"
    // becomes "textures/x".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return name.substr(0, dot);
    return name;
}

// Tokens of one script line, comments removed ("//" to the line's end; "/* */" across lines).
std::vector<std::string> LineTokens(const std::string &line, bool &inComment) {
    std::vector<std::string> tokens;
    std::string token;
    // The loop runs one step past the end with a made-up space, which flushes a token that reaches
    // the end of the line.
    for (size_t i = 0; i <= line.size(); ++i) {
        char c = i < line.size() ? line[i] : ' ';
        if (inComment) {
            if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                inComment = false;
                ++i;
            }
            continue;
        }
        if (c == '/' && i + 1 < line.size() && (line[i + 1] == '/' || line[i + 1] == '*')) {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
            if (line[i + 1] == '/')
                break;
            inComment = true;
            ++i;
            continue;
        }
        // Braces separate tokens and are tokens themselves, so "{map" gives "{" and "map" and the
        // caller can count depth.
        if (static_cast<unsigned char>(c) <= ' ' || c == '{' || c == '}') {
            if (!token.empty())
                tokens.push_back(token);
            token.clear();
            if (c == '{' || c == '}')
                tokens.emplace_back(1, c);
        } else {
            token += c;
        }
    }
    return tokens;
}

} // namespace

// Collects the shader names from the map's bytes first, then scans the scripts for blocks with
// those names and adds the images their stages and skies mention. The final set makes the result
// sorted and free of duplicates.
std::vector<std::string> MapImageStems(const std::string &bsp) {
    std::set<std::string> names;
    if (bsp.size() >= 144) {
        int32_t lump[2];
        // Skips ident and version (8 bytes) and the entry of lump 0 (8 bytes) to read the offset
        // and length of lump 1, the shader records.
        std::memcpy(lump, bsp.data() + 8 + 8 * 1, sizeof(lump));
        // A record is read only if it lies wholly inside the file; a length of 200 gives 200 / 72
        // = 2 records. strnlen stops at 64 for a name that fills its field without a terminator.
        for (int32_t i = 0; lump[0] >= 0 && lump[1] >= 0 && i < lump[1] / 72 &&
                            static_cast<size_t>(lump[0]) + (i + 1) * 72u <= bsp.size();
             ++i)
            names.insert(
                std::string(bsp.c_str() + lump[0] + i * 72, strnlen(bsp.c_str() + lump[0] + i * 72, 64)));
    }
    std::set<std::string> stems;
    for (const std::string &n : names)
        stems.insert(Stem(n));
    std::set<std::string> scripts;
    for (const std::string &archive : AllArchives())
        for (const std::string &entry : ListEntries(archive, "scripts/", ".shader"))
            scripts.insert(entry);
    // A script name is read once, through ReadEntry, so the copies that an overriding archive
    // replaces are not scanned.
    for (const std::string &script : scripts) {
        std::string text;
        if (!ReadEntry(script, text))
            continue;
        std::istringstream lines(text);
        std::string line, last;
        // This state outlives a single line, since a comment or block may span many, but starts
        // afresh with each script.
        bool inComment = false, wanted = false;
        int depth = 0;
        while (std::getline(lines, line)) {
            std::vector<std::string> t = LineTokens(line, inComment);
            // After a keyword the rest of its line is its arguments, up to a brace.
            bool arguments = false;
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] != "{" && t[i] != "}" && arguments)
                    continue;
                arguments = false;
                if (t[i] == "{") {
                    // Only the outermost brace decides whether the block is wanted; the braces of
                    // stages inside it just add depth. The token last seen at depth 0 is the
                    // block's name.
                    if (depth++ == 0)
                        wanted = names.count(last) != 0;
                    continue;
                }
                if (t[i] == "}") {
                    --depth;
                    continue;
                }
                if (depth == 0) {
                    last = t[i];
                    continue;
                }
                if (!wanted)
                    continue;
                std::string key = Lower(t[i]);
                // Names starting with '$', such as $lightmap, stand for images the engine
                // provides, not files.
                if ((key == "map" || key == "clampmap") && i + 1 < t.size() && t[i + 1][0] != '$') {
                    stems.insert(Stem(t[i + 1]));
                } else if (key == "animmap") {
                    // The token after the keyword is the frame rate: "animMap 10 a.tga b.tga" adds
                    // a and b.
                    for (size_t k = i + 2; k < t.size(); ++k)
                        stems.insert(Stem(t[k]));
                } else if (key == "skyparms") {
                    static const char *suffixes[] = {"rt", "bk", "lf", "ft", "up", "dn"};
                    // The arguments are outer box, cloud height and inner box, so the height at i
                    // + 2 is skipped and "-" means no box. A box name stands for six images:
                    // "env/sky" gives env/sky_rt to env/sky_dn.
                    for (size_t k : {i + 1, i + 3})
                        if (k < t.size() && t[k] != "-")
                            for (const char *suffix : suffixes)
                                stems.insert((k == i + 1 ? "" : "textures/") + t[k] + "_" + suffix);
                }
                arguments = true;
            }
        }
    }
    return std::vector<std::string>(stems.begin(), stems.end());
}

StyleTree::StyleTree(const std::string &style) : style_(style) {
    // mkdtemp replaces the X's in place, so it needs a writable string. On failure root_ stays
    // empty, and Extract and Write then return false.
    std::string pattern = (fs::temp_directory_path() / "sc-map-XXXXXX").string();
    if (char *made = mkdtemp(pattern.data()))
        root_ = made;
    std::error_code ec;
    // Must be read before the change of directory below, as the destructor returns to it.
    previousDirectory_ = fs::current_path(ec).string();
    if (!root_.empty()) {
        fs::create_directories(fs::path(root_) / BspFolder(), ec);
        fs::current_path(root_, ec);
    }
}

StyleTree::~StyleTree() {
    std::error_code ec;
    // The process leaves the tree before the tree is deleted. The error_code overloads report
    // failures without throwing out of the destructor.
    if (!previousDirectory_.empty())
        fs::current_path(previousDirectory_, ec);
    if (!root_.empty())
        fs::remove_all(root_, ec);
}

std::string StyleTree::BspFolder() const {
    return "Resource/" + style_ + "/Map/bsp";
}

bool StyleTree::Extract(const std::string &entry) {
    std::string bytes;
    // The lookup ignores case, but the file is written under the spelling the caller gave.
    if (root_.empty() || !ReadEntry(entry, bytes))
        return false;
    return WriteFile(fs::path(root_) / BspFolder() / entry, bytes);
}

int StyleTree::ExtractAll(const std::string &prefix, const std::string &suffix) {
    // The first archive in search order that holds a name provides it.
    std::map<std::string, std::string> chosen;
    for (const std::string &archive : AllArchives()) {
        for (const std::string &entry : ListEntries(archive, prefix, suffix))
            chosen.emplace(entry, archive);
    }
    int count = 0;
    for (const auto &[entry, archive] : chosen) {
        std::string bytes;
        if (ReadFromArchive(archive, entry, bytes) && WriteFile(fs::path(root_) / BspFolder() / entry, bytes))
            ++count;
    }
    return count;
}

int StyleTree::ExtractImages(const std::vector<std::string> &stems) {
    int count = 0;
    for (const std::string &stem : stems) {
        for (const char *ext : {".jpg", ".tga"}) {
            // The index answers for missing names without asking each archive. Its key is
            // lower-cased, which the case-blind archive lookup accepts, while the file keeps the
            // stem's spelling. A stem found with both extensions counts twice.
            auto found = EntryIndex().find(Lower(stem + ext));
            std::string bytes;
            if (found != EntryIndex().end() && ReadFromArchive(found->second, found->first, bytes) &&
                WriteFile(fs::path(root_) / BspFolder() / (stem + ext), bytes))
                ++count;
        }
    }
    return count;
}

bool StyleTree::Write(const std::string &relative, const std::string &bytes) {
    return !root_.empty() && WriteFile(fs::path(root_) / BspFolder() / relative, bytes);
}

bool SpawnPoint(const std::string &entities, float out[3]) {
    // The kinds are tried in order of preference over the whole text. The quotes make the search
    // match a complete value, not part of a longer name.
    size_t at = std::string::npos;
    for (const char *kind : {"\"info_player_deathmatch\"", "\"info_player_start\"", "\"team_CTF_redspawn\"",
                             "\"team_CTF_redplayer\""})
        if ((at = entities.find(kind)) != std::string::npos)
            break;
    if (at == std::string::npos)
        return false;
    const size_t open = entities.rfind('{', at), close = entities.find('}', at);
    if (open == std::string::npos)
        return false;
    // Without a closing brace `close` is npos and the block runs to the end of the text.
    const std::string block = entities.substr(open, close - open);
    const size_t key = block.find("\"origin\"");
    if (key == std::string::npos)
        return false;
    // key + 8 steps over "origin" with its quotes, and the next quote opens the value. For "0 0
    // 24" the numbers 0, 0 and 24 are read, stopping at the closing quote; `out` may be partly
    // written when this fails.
    std::istringstream in(block.substr(block.find('"', key + 8) + 1));
    return static_cast<bool>(in >> out[0] >> out[1] >> out[2]);
}

} // namespace oa
