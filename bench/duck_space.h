#pragma once
// The duck spaces the benchmarks open: the sample's map and duck, as the editor writes them.

#include "base/format.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchspace {

// Builds the sample's map and models into the build tree with scripts/sample-assets (which does
// nothing when they are complete) and gives their folder, or an empty path when the script failed.
inline std::filesystem::path SampleAssets() {
    const std::filesystem::path assets = std::filesystem::path(SC_BINARY_DIR) / "sample-assets";
    const std::string make = std::string("'") + SC_SOURCE_DIR + "/scripts/sample-assets' '" + SC_BINARY_DIR +
                             "/bin/rigwriter' '" + assets.string() + "' >/dev/null";
    return std::system(make.c_str()) == 0 ? assets : std::filesystem::path();
}

// Which items of a duck space start-up events load.
enum class DuckLoads { None, MapOnly, All };

// The script of `ducks` Objects of the sample's duck as the editor writes it, with the sample's map
// as the Back when `map` is set, and one ON_START LoadItem event per loaded item (the map's first).
inline std::wstring DuckSpace(int ducks, bool map, DuckLoads loads, const wchar_t *shadow = L"mirror") {
    std::wstring s = sc::Format(L"<SpaceInfo>\n<Resource StyleAlias='Sample' RenderMethod='character' "
                                    L"ShadowMethod='%s' SpaceWidth='640' SpaceHeight='480'>\n",
                                    shadow);
    if (map)
        s += L"<Back MapType='BSP_VER3' Id='1' Species='' Alias='Underworks' "
             L"FileUrl='Resource\\Sample\\Map\\bsp\\maps\\am_underworks.bsp' XPosition='-672.000000' "
             L"YPosition='-704.000000' ZPosition='1000.000000' XRotate='0.000000' YRotate='0.000000' "
             L"ZRotate='0.000000' Show='true'>\n</Back>\n";
    s += L"<ObjectCluster>\n<ObjectSpecies Alias='Duck'>\n</ObjectSpecies>\n";
    for (int i = 1; i <= ducks; ++i) {
        const int x = 100 + (i * 37) % 440, y = 200 + (i * 53) % 200;
        s += sc::Format(L"<Object Id='%d' Species='Duck' Alias='Duck%d' SpaceItem='true' "
                            L"FileUrl='Resource\\Sample\\Mesh\\duck.cha' XPosition='%d.000000' "
                            L"YPosition='%d.000000' ZPosition='0.000000' OrgXPosition='%d.000000'  "
                            L"OrgYPosition='%d.000000' OrgZPosition='0.000000' XSize='1000.000000' "
                            L"YSize='1000.000000' ZSize='1000.000000' XRotate='0.000000' YRotate='0.000000' "
                            L"ZRotate='0.000000' Show='true'>\n</Object>\n",
                            i, i, x, y, x, y);
    }
    s += L"</ObjectCluster>\n</Resource>\n<ResourceEvent>\n";
    auto load = [&](int event, const wchar_t *kind, int id) {
        s += sc::Format(L"<Event Id='%d' SubId='1' SourceStyle='App' SourceId='-1' ParentId='-1' "
                            L"Flag='ON_START' ParamType='APP_VARIABLE'>\n<Animation Method='LoadItem' "
                            L"TargetStyle='%s' TargetId='%d' ParentId='-1' Alias='' AnimationId='-1' "
                            L"MainParam='' SubParam=''>\n</Animation>\n</Event>\n",
                            event, kind, id);
    };
    if (map && loads != DuckLoads::None)
        load(1, L"Back", 1);
    if (loads == DuckLoads::All)
        for (int i = 1; i <= ducks; ++i)
            load(i + 1, L"Object", i);
    s += L"</ResourceEvent>\n</SpaceInfo>\n";
    return s;
}

} // namespace benchspace
