// Follows an X file the way the scene library's X reader reads it, token by token and number by
// number, so that every count is found where the library takes it and can be weighed against the
// data left after it.
#include <maxsdk/x_file_counts.h>

#include <zlib.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace sc::maxsdk {

namespace {

// The room the library sets aside for each block of a compressed file, and the word that starts
// one ("CK").
constexpr uint32_t kBlockRoom = 32786;
constexpr uint32_t kBlockMagic = 0x4B43;

// Nesting deeper than this is not followed (the library recurses for each level).
constexpr int kDeepest = 256;

// The whole of `path` when it begins as an X file does ("xof ", maybe after a UTF-8 byte order
// mark); empty otherwise, or when it cannot be read. Another file is not read past its start.
std::string ReadXFile(const std::string &path) {
    std::string data;
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return data;
    char chunk[65536];
    data.resize(7);
    data.resize(std::fread(data.data(), 1, data.size(), f));
    const std::string_view start(data);
    if (start.substr(0, 4) == "xof " || (start.substr(0, 3) == "\xEF\xBB\xBF" && start.substr(3) == "xof ")) {
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            data.append(chunk, n);
    } else {
        data.clear();
    }
    if (std::ferror(f))
        data.clear();
    std::fclose(f);
    return data;
}

// The reading of one X file's data (text or binary, after the header and any inflating). Each
// step reads as the library's does; where the library would stop with an error, `halted` is set
// and nothing more is read. Positions are offsets, since the library's skips can take it past
// the end of the data; a byte at or past the end reads as 0, as the library's buffer ends in one.
class XData {
public:
    XData(std::string_view data, bool binary, uint32_t floatBytes)
        : data_(data), binary_(binary), floatBytes_(floatBytes) {}

    // Follows the data objects of the whole file.
    void File();

    bool halted = false;
    bool ended = false;  // the end of the data was reached where the library ends reading
    std::string refusal; // the reason the file is refused

private:
    bool Going() const { return !halted && refusal.empty(); }
    char At(uint64_t i) const { return i < data_.size() ? data_[i] : '\0'; }
    uint64_t Left() const { return at_ < data_.size() ? data_.size() - at_ : 0; }
    static bool Digit(char c) { return c >= '0' && c <= '9'; }
    bool Space(char c) const { return std::isspace(static_cast<unsigned char>(c)) != 0; }
    bool Looking(std::string_view word) const;
    bool LookingCaseless(uint64_t at, std::string_view word) const;

    // Refuses the file when `count` values of at least `each` bytes cannot fit in what is left
    // ("its X `object` declares `what` than the file holds").
    bool Fits(uint32_t count, uint64_t each, const char *object, const char *what);
    uint64_t IntBytes() const { return binary_ ? 4 : 2; }
    uint64_t FloatBytes() const { return binary_ ? floatBytes_ : 2; }

    uint32_t Word();
    uint32_t DWord();
    void SkipSpace();
    void SkipLine();
    std::string_view Token();
    std::string_view BinaryToken();
    void String();
    uint32_t Int();
    void Float();
    bool Real();
    bool Digits(uint64_t &at);
    void Floats(int n) {
        for (int i = 0; i < n && Going(); ++i)
            Float();
    }
    void Separator();
    void MaybeSeparator();
    void Semicolon();
    void ClosingBrace() { Expect("}"); }
    void Expect(std::string_view token) {
        if (Going() && Token() != token)
            halted = true;
    }
    void Head();
    // The objects inside the one being read, up to its '}': `child` reads each by its type.
    template <typename Child> void Children(Child child) {
        while (Going()) {
            const std::string_view type = Token();
            if (type.empty())
                halted = true;
            else if (type == "}")
                return;
            else
                child(type);
        }
    }

    void Template();
    void Frame(int depth);
    void Mesh();
    void Faces(uint32_t count, const char *object);
    void Normals(uint32_t faces);
    void TextureCoords(uint32_t vertices, int &sets);
    void VertexColours(uint32_t vertices, int &sets);
    void MaterialList(uint32_t faces);
    void Material();
    void SkinWeights();
    void AnimationSet();
    void Animation();
    void AnimationKey();
    void Unknown();

    std::string_view data_;
    uint64_t at_ = 0;
    bool binary_;
    uint32_t floatBytes_;
    uint32_t listLeft_ = 0; // binary: the numbers left in the list being read
};

bool XData::Looking(std::string_view word) const {
    for (size_t i = 0; i < word.size(); ++i)
        if (At(at_ + i) != word[i])
            return false;
    return true;
}

bool XData::LookingCaseless(uint64_t at, std::string_view word) const {
    for (size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(At(at + i))) != word[i])
            return false;
    return true;
}

bool XData::Fits(uint32_t count, uint64_t each, const char *object, const char *what) {
    if (!Going())
        return false;
    if (count <= Left() / each)
        return true;
    refusal =
        std::string("the file is damaged: its X ") + object + " declares " + what + " than the file holds";
    return false;
}

uint32_t XData::Word() {
    const auto byte = [&](uint64_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(At(i))); };
    const uint32_t value = byte(at_) | byte(at_ + 1) << 8;
    at_ += 2;
    return value;
}

uint32_t XData::DWord() {
    const uint32_t low = Word();
    return low | Word() << 16;
}

void XData::SkipLine() {
    while (at_ < data_.size()) {
        const char c = data_[at_++];
        if (c == '\n' || c == '\r')
            return;
    }
}

// Text: spaces and comments ("//" or "#" to the line's end).
void XData::SkipSpace() {
    if (binary_)
        return;
    for (;;) {
        while (at_ < data_.size() && Space(data_[at_]))
            ++at_;
        if (at_ >= data_.size())
            return;
        if ((At(at_) == '/' && At(at_ + 1) == '/') || At(at_) == '#')
            SkipLine();
        else
            return;
    }
}

// The next token: text splits at spaces and at ; , { } (each a token of its own); binary gives
// names, strings and the words of the format's fixed tokens and passes over numbers. Empty at the
// end of the data.
std::string_view XData::Token() {
    if (binary_)
        return BinaryToken();
    SkipSpace();
    if (at_ >= data_.size())
        return {};
    const uint64_t from = at_;
    while (at_ < data_.size() && !Space(data_[at_])) {
        const char c = data_[at_];
        if (c == ';' || c == '}' || c == '{' || c == ',') {
            if (at_ == from)
                ++at_;
            break;
        }
        ++at_;
    }
    return data_.substr(from, at_ - from);
}

std::string_view XData::BinaryToken() {
    if (Left() < 2)
        return {};
    const uint32_t token = Word();
    switch (token) {
    case 1:
    case 2: { // a name; a string, with the word that ends it
        if (Left() < 4)
            return {};
        const uint32_t length = DWord();
        if (length > Left())
            return {};
        const std::string_view text = data_.substr(at_, length);
        at_ += length + (token == 2 ? 2 : 0);
        return text;
    }
    case 3:
        at_ += 4;
        return "<integer>";
    case 5:
        at_ += 16;
        return "<guid>";
    case 6:
    case 7: {
        if (Left() < 4)
            return {};
        const uint32_t count = DWord();
        // The library's skip is worked out in 32 bits.
        at_ += static_cast<uint32_t>(count * (token == 6 ? 4u : floatBytes_));
        return token == 6 ? "<int_list>" : "<flt_list>";
    }
    case 0x1f:
        return "template";
    default: {
        // The format's other fixed tokens: brackets, separators and the words of types.
        static constexpr std::string_view kMarks[] = {"{", "}", "(", ")", "[", "]", "<", ">", ".", ",", ";"};
        static constexpr std::string_view kTypes[] = {"WORD",    "DWORD",   "FLOAT",  "DOUBLE", "CHAR",
                                                      "UCHAR",   "SWORD",   "SDWORD", "void",   "string",
                                                      "unicode", "cstring", "array"};
        if (token >= 0x0a && token <= 0x14)
            return kMarks[token - 0x0a];
        if (token >= 0x28 && token <= 0x34)
            return kTypes[token - 0x28];
        return {};
    }
    }
}

// A string: quoted and followed by ';' in text; a name or string token in binary.
void XData::String() {
    if (!Going())
        return;
    if (binary_) {
        Token();
        return;
    }
    SkipSpace();
    if (at_ >= data_.size() || At(at_) != '"') {
        halted = true;
        return;
    }
    ++at_;
    while (at_ < data_.size() && data_[at_] != '"')
        ++at_;
    if (at_ + 1 >= data_.size() || At(at_ + 1) != ';') {
        halted = true;
        return;
    }
    at_ += 2;
}

uint32_t XData::Int() {
    if (!Going())
        return 0;
    if (binary_) {
        if (listLeft_ == 0 && Left() >= 2) {
            const uint32_t token = Word();
            listLeft_ = token == 6 && Left() >= 4 ? DWord() : 1;
        }
        --listLeft_;
        if (at_ > data_.size()) { // the library would read outside its data
            halted = true;
            return 0;
        }
        if (Left() >= 4)
            return DWord();
        at_ = data_.size();
        return 0;
    }
    SkipSpace();
    const bool negative = At(at_) == '-';
    if (negative)
        ++at_;
    if (!std::isdigit(static_cast<unsigned char>(At(at_)))) {
        halted = true;
        return 0;
    }
    uint32_t value = 0;
    for (; at_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[at_])); ++at_)
        value = value * 10 + static_cast<uint32_t>(data_[at_] - '0');
    Separator();
    return negative ? 0u - value : value;
}

void XData::Float() {
    if (!Going())
        return;
    if (binary_) {
        if (listLeft_ == 0 && Left() >= 2) {
            const uint32_t token = Word();
            listLeft_ = token == 7 && Left() >= 4 ? DWord() : 1;
        }
        --listLeft_;
        if (Left() >= floatBytes_)
            at_ += floatBytes_;
        else
            at_ = data_.size();
        return;
    }
    SkipSpace();
    // The spellings some exporters write for values that are not numbers.
    if (Looking("-1.#IND00") || Looking("1.#IND00"))
        at_ += 9;
    else if (Looking("1.#QNAN0"))
        at_ += 8;
    else if (!Real()) {
        halted = true;
        return;
    }
    Separator();
}

// Digits from `at` on, as the library reads a number: false where it stops (no digit, or a value
// past what it holds, which leaves the digits unread).
bool XData::Digits(uint64_t &at) {
    if (!Digit(At(at)))
        return false;
    uint64_t value = 0;
    for (; Digit(At(at)); ++at) {
        const uint64_t next = value * 10 + static_cast<uint64_t>(At(at) - '0');
        if (next < value)
            return false;
        value = next;
    }
    return true;
}

// A real number as the library reads one: a sign; "nan" or "inf"; digits, a fraction after '.'
// or ',', an exponent.
bool XData::Real() {
    uint64_t at = at_;
    if (At(at) == '-' || At(at) == '+')
        ++at;
    if (LookingCaseless(at, "nan")) {
        at_ = at + 3;
        return true;
    }
    if (LookingCaseless(at, "inf")) {
        at += 3;
        if (LookingCaseless(at, "inity"))
            at += 5;
        at_ = at;
        return true;
    }
    const auto point = [&](uint64_t i) { return (At(i) == '.' || At(i) == ',') && Digit(At(i + 1)); };
    if (!Digit(At(at)) && !point(at))
        return false;
    if (At(at) != '.' && At(at) != ',' && !Digits(at))
        return false;
    if (point(at)) {
        ++at;
        while (Digit(At(at)))
            ++at;
    } else if (At(at) == '.') {
        ++at;
    }
    if (At(at) == 'e' || At(at) == 'E') {
        ++at;
        if (At(at) == '-' || At(at) == '+')
            ++at;
        if (!Digits(at))
            return false;
    }
    at_ = at;
    return true;
}

// Text: a ',' or ';' must follow.
void XData::Separator() {
    if (binary_ || !Going())
        return;
    const std::string_view token = Token();
    if (token != "," && token != ";")
        halted = true;
}

// Text: a ',' or ';' may follow.
void XData::MaybeSeparator() {
    if (binary_ || !Going())
        return;
    SkipSpace();
    if (at_ < data_.size() && (At(at_) == ';' || At(at_) == ','))
        ++at_;
}

void XData::Semicolon() {
    if (!binary_)
        Expect(";");
}

// A data object's head after its type: a name, maybe, and '{'.
void XData::Head() {
    if (!Going())
        return;
    if (Token() != "{")
        Expect("{");
}

void XData::File() {
    while (Going()) {
        const std::string_view type = Token();
        if (type.empty()) {
            ended = true;
            return;
        }
        if (type == "template")
            Template();
        else if (type == "Frame")
            Frame(1);
        else if (type == "Mesh")
            Mesh();
        else if (type == "AnimTicksPerSecond") {
            Head();
            Int();
            ClosingBrace();
        } else if (type == "AnimationSet")
            AnimationSet();
        else if (type == "Material")
            Material();
        else if (type != "}")
            Unknown();
    }
}

// A template's members are passed over to the first '}' after its GUID.
void XData::Template() {
    Head();
    if (!Going())
        return;
    Token();
    for (std::string_view token; Going() && (token = Token()) != "}";)
        if (token.empty())
            halted = true;
}

void XData::Frame(int depth) {
    if (depth > kDeepest) {
        halted = true;
        return;
    }
    Head();
    Children([&](std::string_view type) {
        if (type == "Frame")
            Frame(depth + 1);
        else if (type == "FrameTransformMatrix") {
            Head();
            Floats(16);
            Semicolon();
            ClosingBrace();
        } else if (type == "Mesh")
            Mesh();
        else
            Unknown();
    });
}

// `count` faces, each its number of corners and the corners.
void XData::Faces(uint32_t count, const char *object) {
    if (!Fits(count, IntBytes(), object, "more faces"))
        return;
    for (uint32_t f = 0; f < count && Going(); ++f) {
        const uint32_t corners = Int();
        if (!Fits(corners, IntBytes(), object, "a face with more corners"))
            return;
        for (uint32_t c = 0; c < corners && Going(); ++c)
            Int();
        MaybeSeparator();
    }
}

void XData::Mesh() {
    Head();
    const uint32_t vertices = Int();
    if (!Fits(vertices, 3 * FloatBytes(), "Mesh", "more vertices"))
        return;
    for (uint32_t v = 0; v < vertices && Going(); ++v) {
        Floats(3);
        MaybeSeparator();
    }
    const uint32_t faces = Int();
    Faces(faces, "Mesh");
    int textureSets = 0, colourSets = 0;
    Children([&](std::string_view type) {
        if (type == "MeshNormals")
            Normals(faces);
        else if (type == "MeshTextureCoords")
            TextureCoords(vertices, textureSets);
        else if (type == "MeshVertexColors")
            VertexColours(vertices, colourSets);
        else if (type == "MeshMaterialList")
            MaterialList(faces);
        else if (type == "XSkinMeshHeader") {
            Head();
            Int();
            Int();
            Int();
            ClosingBrace();
        } else if (type == "SkinWeights")
            SkinWeights();
        else
            Unknown();
    });
}

void XData::Normals(uint32_t faces) {
    Head();
    const uint32_t normals = Int();
    if (!Fits(normals, 3 * FloatBytes(), "MeshNormals", "more normals"))
        return;
    for (uint32_t n = 0; n < normals && Going(); ++n) {
        Floats(3);
        MaybeSeparator();
    }
    const uint32_t normalFaces = Int();
    if (Going() && normalFaces != faces)
        halted = true;
    Faces(normalFaces, "MeshNormals");
    ClosingBrace();
}

void XData::TextureCoords(uint32_t vertices, int &sets) {
    Head();
    if (++sets > 8)
        halted = true;
    const uint32_t coords = Int();
    if (Going() && coords != vertices)
        halted = true;
    if (!Fits(coords, 2 * FloatBytes(), "MeshTextureCoords", "more texture coordinates"))
        return;
    for (uint32_t c = 0; c < coords && Going(); ++c) {
        Floats(2);
        MaybeSeparator();
    }
    ClosingBrace();
}

void XData::VertexColours(uint32_t vertices, int &sets) {
    Head();
    if (++sets > 8)
        halted = true;
    const uint32_t colours = Int();
    if (Going() && colours != vertices)
        halted = true;
    if (!Fits(colours, IntBytes() + 4 * FloatBytes(), "MeshVertexColors", "more vertex colours"))
        return;
    for (uint32_t c = 0; c < colours && Going(); ++c) {
        if (Int() >= vertices)
            halted = true;
        Floats(4);
        MaybeSeparator();
        // Some exporters put one more separator after each colour.
        MaybeSeparator();
    }
    ClosingBrace();
}

void XData::MaterialList(uint32_t faces) {
    Head();
    Int();
    const uint32_t indices = Int();
    if (Going() && indices != faces && indices != 1)
        halted = true;
    if (!Fits(indices, IntBytes(), "MeshMaterialList", "more material indices"))
        return;
    for (uint32_t i = 0; i < indices && Going(); ++i)
        Int();
    if (!binary_ && At(at_) == ';' && at_ < data_.size())
        ++at_;
    Children([&](std::string_view type) {
        if (type == "{") { // a material named by reference
            Token();
            ClosingBrace();
        } else if (type == "Material")
            Material();
        else if (type != ";")
            Unknown();
    });
}

void XData::Material() {
    Head();
    Floats(4);
    MaybeSeparator();
    Float();
    Floats(3);
    MaybeSeparator();
    Floats(3);
    MaybeSeparator();
    Children([&](std::string_view type) {
        if (type == "TextureFilename" || type == "TextureFileName" || type == "NormalmapFilename" ||
            type == "NormalmapFileName") {
            Head();
            String();
            ClosingBrace();
        } else
            Unknown();
    });
}

void XData::SkinWeights() {
    Head();
    String();
    const uint32_t weights = Int();
    if (!Fits(weights, IntBytes() + FloatBytes(), "SkinWeights", "more weights"))
        return;
    for (uint32_t w = 0; w < weights && Going(); ++w)
        Int();
    for (uint32_t w = 0; w < weights && Going(); ++w)
        Float();
    Floats(16);
    Semicolon();
    ClosingBrace();
}

void XData::AnimationSet() {
    Head();
    Children([&](std::string_view type) {
        if (type == "Animation")
            Animation();
        else
            Unknown();
    });
}

void XData::Animation() {
    Head();
    Children([&](std::string_view type) {
        if (type == "AnimationKey")
            AnimationKey();
        else if (type == "{") { // the animated frame, by reference
            Token();
            ClosingBrace();
        } else
            Unknown();
    });
}

// The keys are read one by one (none is set aside for beforehand), each with its time and the
// count of its values, which must be that of its type.
void XData::AnimationKey() {
    Head();
    const uint32_t type = Int();
    const uint32_t keys = Int();
    for (uint32_t k = 0; k < keys && Going(); ++k) {
        Int();
        const uint32_t values = Int();
        if (!Going())
            return;
        if (type == 0 && values == 4) {
            Floats(4);
            Semicolon();
        } else if ((type == 1 || type == 2) && values == 3) {
            Floats(3);
            MaybeSeparator();
        } else if ((type == 3 || type == 4) && values == 16) {
            Floats(16);
            Semicolon();
        } else {
            halted = true;
        }
        Separator();
    }
    ClosingBrace();
}

// An object the library does not read: passed over to the '}' that closes its first '{'.
void XData::Unknown() {
    for (std::string_view token; Going() && (token = Token()) != "{";)
        if (token.empty())
            halted = true;
    for (uint64_t open = 1; open > 0 && Going();) {
        const std::string_view token = Token();
        if (token.empty())
            halted = true;
        else if (token == "{")
            ++open;
        else if (token == "}")
            --open;
    }
}

// The data of a compressed file after its header, inflated block by block as the library does:
// each block is its size, "CK" and raw deflate data, inflated into room of its own with the
// block before it as its dictionary. `room` is what the library sets aside for all of them.
// False where the library would stop: a block's size or start is wrong, or it does not inflate.
bool Inflate(std::string_view file, std::string &out, uint64_t &room) {
    const auto word = [&](uint64_t at) {
        const auto byte = [&](uint64_t i) {
            return static_cast<uint32_t>(static_cast<unsigned char>(i < file.size() ? file[i] : 0));
        };
        return byte(at) | byte(at + 1) << 8;
    };
    // A checksum and flags come first.
    const uint64_t start = 6;
    room = 0;
    for (uint64_t at = start; at + 3 < file.size();) {
        const uint32_t size = word(at);
        if (size >= kBlockRoom || word(at + 2) != kBlockMagic)
            return false;
        at += 4 + size;
        room += kBlockRoom;
    }
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    // The library lets a block's data run two bytes past the end of the file.
    std::string padded(file);
    padded.append(2, '\0');
    std::string block(kBlockRoom, '\0');
    bool inflated = true;
    for (uint64_t at = start; inflated && at + 3 < file.size();) {
        const uint32_t size = word(at);
        at += 4;
        if (at + size > file.size() + 2) {
            inflated = false;
            break;
        }
        stream.next_in = reinterpret_cast<Bytef *>(padded.data() + at);
        stream.avail_in = size;
        stream.next_out = reinterpret_cast<Bytef *>(block.data());
        stream.avail_out = kBlockRoom;
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        inflated = result == Z_OK || result == Z_STREAM_END;
        const uInt made = kBlockRoom - stream.avail_out;
        inflateReset(&stream);
        inflateSetDictionary(&stream, reinterpret_cast<const Bytef *>(block.data()), made);
        out.append(block.data(), made);
        at += size;
    }
    inflateEnd(&stream);
    return inflated;
}

} // namespace

XFileCounts CheckXFileCounts(const std::string &path) {
    return CheckXFileBytes(ReadXFile(path));
}

XFileCounts CheckXFileBytes(std::string_view file) {
    XFileCounts counts;
    // The library drops a UTF-8 byte order mark.
    std::string_view data(file);
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        data.remove_prefix(3);
    // "xof ", a version, the form and the bits of a float: "xof 0303txt 0032".
    if (data.size() < 16 || data.substr(0, 4) != "xof ")
        return counts;
    const std::string_view form = data.substr(8, 4);
    const bool binary = form == "bin " || form == "bzip";
    const bool compressed = form == "tzip" || form == "bzip";
    const std::string_view bits = data.substr(12, 4);
    if ((!binary && !compressed && form != "txt ") || (bits != "0032" && bits != "0064"))
        return counts;
    counts.x = true;
    data.remove_prefix(16);
    std::string inflated;
    if (compressed) {
        uint64_t room = 0;
        if (!Inflate(data, inflated, room)) {
            counts.refusal = "the file is damaged: its compressed X data does not inflate";
            return counts;
        }
        // Each block but the last fills its room: room far past what the blocks hold is set
        // aside (and cleared) by the library for nothing.
        if (room > 2 * (inflated.size() + kBlockRoom)) {
            counts.refusal =
                "the file is damaged: its compressed X data is split into more blocks than it fills";
            return counts;
        }
        data = inflated;
    } else if (!binary) {
        // The rest of the header's line.
        const size_t end = data.find_first_of("\r\n");
        data.remove_prefix(end == std::string_view::npos ? data.size() : end + 1);
    }
    XData reading(data, binary, bits == "0064" ? 8 : 4);
    reading.File();
    counts.followed = reading.ended;
    counts.refusal = std::move(reading.refusal);
    return counts;
}

} // namespace sc::maxsdk
