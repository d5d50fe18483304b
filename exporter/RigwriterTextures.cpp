// The image files of a model's materials: every texture the model file names is put where the
// engine looks for it, beside the model file or, in a style's Mesh or Map folder, in its textures
// folder. An image the scene holds is written there under a name made from the model's
// and the scene's own index for it; a file the host found is copied there; a texture nobody found
// is named in a warning.
#include "Rigwriter.h"

#include "base/atomicfile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The file name with its extension, without drive and directories.
std::string BaseName(const std::string &path) {
    size_t cut = path.find_last_of("/\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The whole content of a file; false when it cannot be read.
bool ReadWhole(const fs::path &path, std::string &out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

// The folder the engine takes a model's textures from: the model's textures folder when it has
// one, or when the model is in a style's Mesh or Map folder (whose textures folder is made when
// `make` is set); else the model's folder.
fs::path TextureFolderOf(const std::string &modelPath, bool make = false) {
    std::error_code ec;
    fs::path folder = fs::absolute(fs::path(modelPath), ec).parent_path();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (Lower(it->path().filename().string()) == "textures" && it->is_directory(ec))
            return it->path();
    const std::string name = Lower(folder.filename().string());
    if (name != "mesh" && name != "map")
        return folder;
    if (make && !fs::create_directory(folder / "textures", ec) && ec)
        return folder;
    return folder / "textures";
}

} // namespace

std::string Rigwriter::TextureFileName(BitmapTex *tex, Mtl *mtl) {
    const std::string &map = tex->GetMapName();
    const std::string &image = tex->GetEmbeddedImage();
    std::error_code ec;
    const bool found = image.empty() && fs::path(map).is_absolute() && fs::is_regular_file(map, ec);
    if (image.empty() && !found) {
        // Nothing to put beside the model: the name is written as the scene gives it, and the
        // author is told unless an image of that name is there already.
        const std::string name = BaseName(map);
        const fs::path folder = TextureFolderOf(outputPath_);
        if (name.empty())
            warnings_.push_back("The texture of material \"" + mtl->GetName() +
                                "\" names no file: the engine draws the material without it.");
        else if (!fs::is_regular_file(folder / name, ec))
            warnings_.push_back("The texture \"" + map + "\" of material \"" + mtl->GetName() +
                                       "\" was not found beside the scene: the engine draws the material "
                                       "without it until an image named \"" +
                                       name + "\" is put in the model's textures folder.");
        return name;
    }
    // One file for each source, however many materials use it.
    const std::string source = image.empty() ? map : "embedded " + map;
    for (const PendingTexture &p : pendingTextures_)
        if (p.source == source)
            return p.name;

    const std::string stem = fs::path(outputPath_).stem().string();
    std::string name;
    if (!image.empty()) {
        // The scene's own index ("*0") or name, after the model's name: stable from one export to
        // the next, and apart from the images of other models exported to the same folder.
        std::string own = map.size() > 1 && map[0] == '*' ? map.substr(1) : BaseName(map);
        if (own.empty() || own == "." || own == "..")
            own = std::to_string(pendingTextures_.size());
        name = stem + "-" + own;
        if (Lower(fs::path(name).extension().string()) != "." + tex->GetEmbeddedImageExt())
            name += "." + tex->GetEmbeddedImageExt();
    } else {
        name = BaseName(map);
    }
    // Never over the model file, nor over another source's image of this export.
    auto taken = [&](const std::string &n) {
        if (Lower(n) == Lower(fs::path(outputPath_).filename().string()))
            return true;
        return std::any_of(pendingTextures_.begin(), pendingTextures_.end(),
                           [&](const PendingTexture &p) { return Lower(p.name) == Lower(n); });
    };
    const std::string wanted = name;
    if (taken(name))
        name = stem + "-" + wanted;
    for (int n = 2; taken(name); ++n)
        name = stem + "-" + std::to_string(n) + "-" + wanted;
    pendingTextures_.push_back({source, name, image.empty() ? map : std::string(), image});
    return name;
}

void Rigwriter::FinishModelFiles() {
    const fs::path folder = TextureFolderOf(outputPath_, !pendingTextures_.empty());
    for (const PendingTexture &p : pendingTextures_) {
        std::string bytes = p.bytes;
        if (!p.file.empty() && !ReadWhole(p.file, bytes)) {
            warnings_.push_back("Couldn't read the texture \"" + p.file + "\".");
            continue;
        }
        const fs::path target = folder / p.name;
        // An image that is there already with the same content (the scene's own folder, or an
        // earlier export) is left as it is.
        std::string there;
        std::error_code ec;
        if (fs::is_regular_file(target, ec) && ReadWhole(target, there) && there == bytes)
            continue;
        std::string why;
        if (!sc::WriteFileAtomic(target.string(), bytes.data(), bytes.size(), &why))
            warnings_.push_back("Couldn't write the texture file \"" + target.string() + "\": " + why +
                                       ".");
    }
    pendingTextures_.clear();
    for (const std::string &text : warnings_)
        MessageBoxA(nullptr, text.c_str(), "Warning", MB_OK);
    warnings_.clear();
}
