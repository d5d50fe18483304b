// Reads a model file with Assimp and checks it before the scene is built from it: a PLY file's
// header and an X file's counts are looked at before the library reads it, and the scene the
// library reads is validated (by the library and by the checks it leaves out) before it is
// triangulated.
#include "assimp_reading.h"
#include <maxsdk/x_file_counts.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace sc::maxsdk {

namespace {

// True when `line` (without its line end) ends a PLY header: "end_header" as its first word.
bool EndsPlyHeader(std::string_view line) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return false;
    line.remove_prefix(start);
    constexpr std::string_view kEnd = "end_header";
    return line.substr(0, kEnd.size()) == kEnd && (line.size() == kEnd.size() || line[kEnd.size()] == ' ' ||
                                                   line[kEnd.size()] == '\t' || line[kEnd.size()] == '\r');
}

// What the header of a PLY file says of the data after it: where the header ends and the least
// number of bytes each element's instances take.
struct PlyHeader {
    bool ply = false;       // the file is a PLY file, by its name or its first line
    bool ended = false;     // a line whose first word is "end_header" ends the header
    uint64_t dataAt = 0;    // the offset of the data, just past that line
    uint64_t fileBytes = 0; // the file's size
    enum class Format { Unknown, Ascii, Binary } format = Format::Unknown;
    struct Element {
        std::string name;
        uint64_t count = 0;         // the instances declared
        uint64_t propertyBytes = 0; // the least bytes of one instance's properties
    };
    std::vector<Element> elements;

    // Takes one header line (without its line end) into what the header declares.
    void Take(std::string_view line);
    // The first element whose instances, with those before it, could not fit in twice the data
    // after the header; null when all of them could. The library reads a file cut short (it
    // fills in the instances missing at the end), and some are a little short (one of its own
    // samples lacks a few bytes); one that holds less than half of what its header declares is
    // not cut short but declares a count it does not hold.
    const Element *Overfull() const;
};

// The words of a header line (split at spaces, tabs and carriage returns).
std::vector<std::string_view> PlyWords(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = 0;;) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos)
            return words;
        const size_t end = std::min(line.find_first_of(" \t\r", at), line.size());
        words.push_back(line.substr(at, end - at));
        at = end;
    }
}

// The bytes of one binary value of a PLY type; 0 for a type the format does not have.
uint64_t PlyTypeBytes(std::string_view type) {
    static const std::pair<std::string_view, uint64_t> kTypes[] = {
        {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},  {"short", 2}, {"ushort", 2},
        {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},   {"int32", 4}, {"uint32", 4},
        {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    for (const auto &[name, bytes] : kTypes)
        if (name == type)
            return bytes;
    return 0;
}

// The number the leading digits of `word` make, as the library reads a count; one too large to
// hold stays at the largest.
uint64_t PlyCount(std::string_view word) {
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            break;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}

void PlyHeader::Take(std::string_view line) {
    const std::vector<std::string_view> words = PlyWords(line);
    if (words.size() >= 2 && words[0] == "format") {
        format = words[1] == "ascii"                                                     ? Format::Ascii
                 : words[1] == "binary_little_endian" || words[1] == "binary_big_endian" ? Format::Binary
                                                                                         : Format::Unknown;
    } else if (words.size() >= 3 && words[0] == "element") {
        elements.push_back({std::string(words[1]), PlyCount(words[2]), 0});
    } else if (words.size() >= 2 && words[0] == "property" && !elements.empty()) {
        // A value in text is a digit or more and a space or line end; a list holds its count
        // at least. A type the format lacks, or a property of a format not known, is counted as
        // nothing.
        const bool list = words[1] == "list";
        const uint64_t bytes =
            list ? (words.size() >= 3 ? PlyTypeBytes(words[2]) : 0) : PlyTypeBytes(words[1]);
        elements.back().propertyBytes += format == Format::Binary               ? bytes
                                         : format == Format::Ascii && bytes > 0 ? 2
                                                                                : 0;
    }
}

const PlyHeader::Element *PlyHeader::Overfull() const {
    if (!ended || fileBytes < dataAt)
        return nullptr;
    // The last value of the file may go without its line end.
    const uint64_t data = fileBytes - dataAt + (format == Format::Binary ? 0 : 1);
    const uint64_t room = data > UINT64_MAX / 2 ? UINT64_MAX : 2 * data;
    uint64_t least = 0;
    for (const Element &e : elements) {
        // An instance takes a byte at least, even of an element without properties: the reader
        // steps through every declared instance, so a count no file could hold would keep it
        // stepping past the end of the data for hours.
        const uint64_t each = std::max<uint64_t>(e.propertyBytes, 1);
        if (e.count > (room - least) / each)
            return &e;
        least += e.count * each;
    }
    return nullptr;
}

// Reads the header of `path` when it is a PLY file (by its name or its first line). The header
// ends at a line whose first word is "end_header"; the word elsewhere (in a comment, or run into
// what follows it) does not end it. A line too long to keep is passed over.
PlyHeader ReadPlyHeader(const std::string &path) {
    PlyHeader header;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return header;
    std::string text;
    char chunk[65536];
    size_t n = std::fread(chunk, 1, sizeof chunk, f);
    text.assign(chunk, n);
    const std::string ext = path.size() >= 4 ? path.substr(path.size() - 4) : std::string();
    header.ply = strcasecmp(ext.c_str(), ".ply") == 0 ||
                 (text.compare(0, 3, "ply") == 0 && text.size() > 3 && (text[3] == '\n' || text[3] == '\r'));
    uint64_t textAt = 0;  // the file offset of text's first byte
    bool midLine = false; // text starts inside a line too long to keep
    while (header.ply && !header.ended) {
        // Whole lines are looked at; the last, unfinished one waits for the next chunk (or the
        // file's end).
        size_t from = 0;
        for (size_t end; !header.ended && (end = text.find('\n', from)) != std::string::npos;
             from = end + 1) {
            if (!midLine) {
                const std::string_view line = std::string_view(text).substr(from, end - from);
                header.ended = EndsPlyHeader(line);
                header.dataAt = textAt + end + 1;
                header.Take(line);
            }
            midLine = false;
        }
        if (header.ended)
            break;
        text.erase(0, from);
        textAt += from;
        if (text.size() > sizeof chunk) {
            textAt += text.size();
            text.clear();
            midLine = true;
        }
        n = std::fread(chunk, 1, sizeof chunk, f);
        if (n == 0) {
            header.ended = !midLine && EndsPlyHeader(text);
            header.dataAt = textAt + text.size();
            break;
        }
        text.append(chunk, n);
    }
    if (header.ended && std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        header.fileBytes = size > 0 ? static_cast<uint64_t>(size) : 0;
    }
    std::fclose(f);
    return header;
}

// The reason a PLY file is refused before the scene library reads it, or empty. The library's
// PLY reader loops forever looking for the end of a header that has none, and steps through
// every instance a header declares even past the end of the data (taking hours for a count of
// billions, and holding memory for all of them).
std::string PlyRefusal(const std::string &path) {
    const PlyHeader header = ReadPlyHeader(path);
    if (!header.ply)
        return {};
    if (!header.ended)
        return "the file is damaged: its PLY header has no end_header line";
    const PlyHeader::Element *over = header.Overfull();
    if (!over)
        return {};
    const bool named = !over->name.empty() && over->name.size() <= 64 &&
                       std::all_of(over->name.begin(), over->name.end(),
                                   [](char c) { return std::isgraph(static_cast<unsigned char>(c)) != 0; });
    return "the file is damaged: its PLY header declares more " + (named ? over->name + " " : std::string()) +
           "elements than the file holds";
}

// The checks the library's own validation leaves out and its triangulation asserts on: every
// face has corners, and every corner names a vertex of its mesh. Empty when the scene passes.
std::string DamagedMesh(const aiScene &ai) {
    for (unsigned m = 0; m < ai.mNumMeshes; ++m) {
        const aiMesh *mesh = ai.mMeshes ? ai.mMeshes[m] : nullptr;
        const std::string which = "mesh " + std::to_string(m);
        if (!mesh)
            return which + " is missing";
        if (mesh->mNumVertices > 0 && !mesh->mVertices)
            return which + " has no vertex positions";
        if (mesh->mNumFaces > 0 && !mesh->mFaces)
            return which + " has no faces";
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices == 0 || !face.mIndices)
                return which + ", face " + std::to_string(f) + " has no corners";
            for (unsigned i = 0; i < face.mNumIndices; ++i)
                if (face.mIndices[i] >= mesh->mNumVertices)
                    return which + ", face " + std::to_string(f) + " names a vertex the mesh lacks";
        }
    }
    return {};
}

} // namespace

// The file read and checked by `importer` the way the scene is built from: null with the reason
// in `why` when it is refused.
const aiScene *ReadCheckedScene(Assimp::Importer &importer, const std::string &path, std::string &why) {
    why = PlyRefusal(path);
    if (why.empty())
        why = CheckXFileCounts(path).refusal;
    if (!why.empty())
        return nullptr;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    // A damaged file can read as a scene the later steps assert on (they abort the process): the
    // scene is validated first, and only a sound one is triangulated and sorted.
    const aiScene *ai = importer.ReadFile(path, 0);
    if (!ai || !ai->mRootNode) {
        why = importer.GetErrorString();
        return nullptr;
    }
    // The library's validation takes a scene without meshes (cameras, frames alone) only when it
    // is marked incomplete; it is marked for the validation alone.
    const unsigned flags = ai->mFlags;
    if (ai->mNumMeshes == 0)
        const_cast<aiScene *>(ai)->mFlags |= AI_SCENE_FLAGS_INCOMPLETE;
    ai = importer.ApplyPostProcessing(aiProcess_ValidateDataStructure);
    if (!ai || !ai->mRootNode) {
        why = importer.GetErrorString();
        return nullptr;
    }
    const_cast<aiScene *>(ai)->mFlags = flags;
    why = DamagedMesh(*ai);
    if (!why.empty()) {
        why = "the file is damaged: " + why;
        return nullptr;
    }
    ai = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_SortByPType);
    if (!ai || !ai->mRootNode) {
        why = importer.GetErrorString();
        return nullptr;
    }
    NameEmbeddedTextures(*ai);
    return ai;
}

} // namespace sc::maxsdk
