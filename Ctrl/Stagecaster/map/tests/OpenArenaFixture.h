// Test content from Debian's OpenArena packages: their pk3 archives (zip files) are searched for
// entries, which are read into memory or unpacked into a private temporary style tree
// Resource/<style>/Map/bsp/{maps,scripts,textures,...}; the tree's root becomes the current
// directory while the fixture lives, as the engine expects its base directory to be.
#pragma once

#include <string>
#include <vector>

namespace oa {

// The package that holds the 0.8.5 maps, and the base data package.
inline constexpr const char* kMapPackage = "openarena-085-data";
inline constexpr const char* kDataPackage = "openarena-data";

// The pk3 archives a package installed (from `dpkg -L`), later patches first.
std::vector<std::string> PackageArchives(const std::string& package);
// Every archive of both packages in search order: a patch archive wins over the base archive.
const std::vector<std::string>& AllArchives();
// Entry names of one archive that start with `prefix` and end with `suffix`, sorted.
std::vector<std::string> ListEntries(const std::string& archive, const std::string& prefix, const std::string& suffix);
// The bytes of an entry (case-insensitive name) from the first archive that has it; false if none.
bool ReadEntry(const std::string& entry, std::string& bytes);

// Names of the maps shipped by a package ("oa_koth2" for maps/oa_koth2.bsp), sorted.
std::vector<std::string> PackageMaps(const std::string& package);

class StyleTree {
public:
    explicit StyleTree(const std::string& style = "oa");
    ~StyleTree();
    StyleTree(const StyleTree&) = delete;
    StyleTree& operator=(const StyleTree&) = delete;

    // Unpacks an archive entry ("maps/x.bsp", "scripts/sky.shader") to Resource/<style>/Map/bsp/<entry>.
    bool Extract(const std::string& entry);
    // Unpacks every entry of every archive starting with `prefix` and ending with `suffix`; the count.
    int ExtractAll(const std::string& prefix, const std::string& suffix);
    // Writes a file of the test's own under Resource/<style>/Map/bsp/<relative>.
    bool Write(const std::string& relative, const std::string& bytes);

    const std::string& Style() const { return style_; }
    // Absolute path of the temporary root (the current directory while the fixture lives).
    const std::string& Root() const { return root_; }
    // "Resource/<style>/Map/bsp", relative to the root.
    std::string BspFolder() const;

private:
    std::string style_;
    std::string root_;
    std::string previousDirectory_;
};

} // namespace oa
