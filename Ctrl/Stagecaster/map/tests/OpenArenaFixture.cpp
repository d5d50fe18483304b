/*
 * Asks dpkg which pk3 archives the packages installed, then reads their entries with libzip.
 * AllArchives fixes the search order once per process, and ReadEntry and StyleTree::ExtractAll
 * both walk it front to back, so an earlier archive hides the same entry in a later one. Each
 * listing or read opens its archive anew and closes it on return, so no zip handle outlives a
 * call. StyleTree changes the current directory of the whole process, so trees whose lifetimes
 * overlap must be destroyed in reverse order of creation.
 */
#include "OpenArenaFixture.h"

#include <zip.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <strings.h>

namespace fs = std::filesystem;

namespace oa {

namespace {

// unique_ptr skips the deleter for a null pointer, so a failed zip_open needs no special case
// here.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_close(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr OpenArchive(const std::string& path)
{
    int error = 0;
    return ZipPtr(zip_open(path.c_str(), ZIP_RDONLY, &error));
}

bool ReadFromArchive(const std::string& archive, const std::string& entry, std::string& bytes)
{
    ZipPtr z = OpenArchive(archive);
    if (!z)
        return false;
    const zip_int64_t index = zip_name_locate(z.get(), entry.c_str(), ZIP_FL_NOCASE);
    // zip_name_locate returns -1 when no entry matches.
    if (index < 0)
        return false;
    zip_stat_t stat;
    if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return false;
    zip_file_t* file = zip_fopen_index(z.get(), static_cast<zip_uint64_t>(index), 0);
    if (!file)
        return false;
    bytes.resize(static_cast<size_t>(stat.size));
    // An empty entry skips the read and counts as a success with 0 bytes; otherwise a short read
    // or an error (-1) differs from the stated size and gives false.
    zip_int64_t got = bytes.empty() ? 0 : zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    return got == static_cast<zip_int64_t>(stat.size);
}

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::error_code ec;
    // The error code is not examined: if the folder could not be made, the stream below fails to
    // open and the function returns false.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool EndsWithNoCase(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && strcasecmp(s.c_str() + s.size() - suffix.size(), suffix.c_str()) == 0;
}

} // namespace

std::vector<std::string> PackageArchives(const std::string& package)
{
    std::vector<std::string> archives;
    // For a package that is not installed dpkg prints nothing to stdout, so the result is an empty
    // list rather than an error.
    const std::string command = "dpkg -L " + package + " 2>/dev/null";
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe)) {
            std::string path(line);
            // fgets keeps the line end, which would defeat the suffix test below.
            while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
                path.pop_back();
            if (EndsWithNoCase(path, ".pk3") && path.find("/baseoa/") != std::string::npos && fs::is_regular_file(path))
                archives.push_back(path);
        }
        pclose(pipe);
    }
    // Archives of one folder load in name order and later ones override: search them backwards.
    std::sort(archives.begin(), archives.end(), std::greater<>());
    return archives;
}

const std::vector<std::string>& AllArchives()
{
    // A function-local static is initialised once, so dpkg runs once per package. The map
    // package's archives go first and therefore win over the data package's, whatever their file
    // names.
    static const std::vector<std::string> all = [] {
        std::vector<std::string> list = PackageArchives(kMapPackage);
        for (const std::string& a : PackageArchives(kDataPackage))
            list.push_back(a);
        return list;
    }();
    return all;
}

std::vector<std::string> ListEntries(const std::string& archive, const std::string& prefix, const std::string& suffix)
{
    std::vector<std::string> names;
    ZipPtr z = OpenArchive(archive);
    if (!z)
        return names;
    const zip_int64_t count = zip_get_num_entries(z.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), 0);
        if (!name)
            continue;
        std::string n(name);
        // Prefix and suffix match without regard to case, but the name is returned as the archive
        // spells it. Names ending in a slash are folders and are left out.
        if (n.size() >= prefix.size() && strncasecmp(n.c_str(), prefix.c_str(), prefix.size()) == 0 &&
            EndsWithNoCase(n, suffix) && n.back() != '/')
            names.push_back(n);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool ReadEntry(const std::string& entry, std::string& bytes)
{
    for (const std::string& archive : AllArchives()) {
        if (ReadFromArchive(archive, entry, bytes))
            return true;
    }
    return false;
}

std::vector<std::string> PackageMaps(const std::string& package)
{
    std::vector<std::string> maps;
    for (const std::string& archive : PackageArchives(package)) {
        // Cuts the 5 characters of "maps/" and the 4 of ".bsp": "maps/oa_koth2.bsp" has 17, so the
        // 8 from position 5 remain, "oa_koth2".
        for (const std::string& entry : ListEntries(archive, "maps/", ".bsp"))
            maps.push_back(entry.substr(5, entry.size() - 9));
    }
    std::sort(maps.begin(), maps.end());
    // unique removes only neighbouring duplicates, hence the sort before it; a map found in two
    // archives is listed once.
    maps.erase(std::unique(maps.begin(), maps.end()), maps.end());
    return maps;
}

StyleTree::StyleTree(const std::string& style) : style_(style)
{
    // mkdtemp replaces the six X in place, so the pattern must be a writable string. If it fails,
    // root_ stays empty, the current directory is left alone, and Extract and Write return false.
    std::string pattern = (fs::temp_directory_path() / "sc-map-XXXXXX").string();
    if (char* made = mkdtemp(pattern.data()))
        root_ = made;
    std::error_code ec;
    previousDirectory_ = fs::current_path(ec).string();
    if (!root_.empty()) {
        fs::create_directories(fs::path(root_) / BspFolder(), ec);
        fs::current_path(root_, ec);
    }
}

StyleTree::~StyleTree()
{
    std::error_code ec;
    // Leaves the tree before deleting it, so the process does not stay in a removed directory.
    if (!previousDirectory_.empty())
        fs::current_path(previousDirectory_, ec);
    if (!root_.empty())
        fs::remove_all(root_, ec);
}

std::string StyleTree::BspFolder() const { return "Resource/" + style_ + "/Map/bsp"; }

bool StyleTree::Extract(const std::string& entry)
{
    std::string bytes;
    if (root_.empty() || !ReadEntry(entry, bytes))
        return false;
    // The file is written under the name the caller gave, even where the archive spells it in
    // another case.
    return WriteFile(fs::path(root_) / BspFolder() / entry, bytes);
}

int StyleTree::ExtractAll(const std::string& prefix, const std::string& suffix)
{
    // The first archive in search order that holds a name provides it.
    std::map<std::string, std::string> chosen;
    for (const std::string& archive : AllArchives()) {
        // emplace leaves an existing key alone, which is what makes the first archive win.
        for (const std::string& entry : ListEntries(archive, prefix, suffix))
            chosen.emplace(entry, archive);
    }
    int count = 0;
    for (const auto& [entry, archive] : chosen) {
        std::string bytes;
        if (ReadFromArchive(archive, entry, bytes) && WriteFile(fs::path(root_) / BspFolder() / entry, bytes))
            ++count;
    }
    return count;
}

bool StyleTree::Write(const std::string& relative, const std::string& bytes)
{
    return !root_.empty() && WriteFile(fs::path(root_) / BspFolder() / relative, bytes);
}

} // namespace oa
