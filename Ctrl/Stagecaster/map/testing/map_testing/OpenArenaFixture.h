// Test content from Debian's OpenArena packages: their pk3 archives (zip files) are searched for
// entries, which are read into memory or unpacked into a private temporary style tree
// Resource/<style>/Map/bsp/{maps,scripts,textures,...}; the tree's root becomes the current
// directory while the fixture lives, as the engine expects its base directory to be.
#pragma once

#include <string>
#include <vector>

namespace oa {

// The package that holds the 0.8.5 maps, the base data package and the textures the maps use.
inline constexpr const char *kMapPackage = "openarena-085-data";
inline constexpr const char *kDataPackage = "openarena-data";
inline constexpr const char *kTexturePackage = "openarena-081-textures";
// The package of the game's own maps (pak1-maps.pk3).
inline constexpr const char *kGameMapPackage = "openarena-081-maps";
// The package that holds the area files (.aas) of those maps (pak6-misc.pk3).
inline constexpr const char *kMiscPackage = "openarena-081-misc";

// The pk3 archives a package installed (from `dpkg -L`), later patches first.
std::vector<std::string> PackageArchives(const std::string &package);
// Every archive of the five packages in search order: a later archive (by name) wins.
const std::vector<std::string> &AllArchives();
// True when some archive holds the entry (case-insensitive name).
bool HasEntry(const std::string &entry);
// Entry names of one archive that start with `prefix` and end with `suffix`, sorted.
std::vector<std::string> ListEntries(const std::string &archive, const std::string &prefix,
                                     const std::string &suffix);
// The bytes of an entry (case-insensitive name) from the first archive that has it; false if none.
bool ReadEntry(const std::string &entry, std::string &bytes);

// Names of the maps shipped by a package ("oa_koth2" for maps/oa_koth2.bsp), sorted.
std::vector<std::string> PackageMaps(const std::string &package);

// The image names a map can ask for, without extension: its shader records' names, and the
// images of the script shaders of those names (map, clampMap and animMap stages, sky boxes),
// found with a plain scan of the archives' scripts.
std::vector<std::string> MapImageStems(const std::string &bspBytes);

// The origin of the first deathmatch spawn point of an entity text (maps without one: their
// first start or team spawn point); false when there is none.
bool SpawnPoint(const std::string &entities, float out[3]);

class StyleTree {
public:
    explicit StyleTree(const std::string &style = "oa");
    ~StyleTree();
    StyleTree(const StyleTree &) = delete;
    StyleTree &operator=(const StyleTree &) = delete;

    // Unpacks an archive entry ("maps/x.bsp", "scripts/sky.shader") to Resource/<style>/Map/bsp/<entry>.
    bool Extract(const std::string &entry);
    // Unpacks every entry of every archive starting with `prefix` and ending with `suffix`; the count.
    int ExtractAll(const std::string &prefix, const std::string &suffix);
    // Unpacks "<stem>.jpg" and "<stem>.tga" of each stem wherever an archive has them; the count.
    int ExtractImages(const std::vector<std::string> &stems);
    // Writes a file of the test's own under Resource/<style>/Map/bsp/<relative>.
    bool Write(const std::string &relative, const std::string &bytes);

    const std::string &Style() const { return style_; }
    // Absolute path of the temporary root (the current directory while the fixture lives).
    const std::string &Root() const { return root_; }
    // "Resource/<style>/Map/bsp", relative to the root.
    std::string BspFolder() const;

private:
    std::string style_;
    std::string root_;
    std::string previousDirectory_;
};

} // namespace oa
