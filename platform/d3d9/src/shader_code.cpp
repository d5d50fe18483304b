/*
 * Turns shader text written by a caller into complete GLSL programs and lets that text travel as
 * Direct3D style function tokens. BuildProgram drops the caller's version line, checks the entry
 * point, reads the uniforms into constants with register numbers, then puts a prelude before the
 * text and a wrapper main after it. Register writes later land in those constants by number, so
 * declaration order is part of a shader's interface. MakeFunction and FromFunction share a locked
 * registry that maps token ids to living programs; when an id no longer leads to one, the program
 * is built again from the text inside the tokens.
 */
#include "d3d9/shader_code.h"

#include "gl_api.h"
#include "shader_glue.h"

#include <EGL/egl.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace sc::d3d9 {

// The order of the names has to follow the AttribLocation enum, since the location is the index:
// 12 gives iPSize. A location outside 0..15 gives an empty string, not null.
const char *AttribName(int location) {
    static const char *names[kAttribCount] = {"iPosition",  "iNormal",      "iColor0",       "iColor1",
                                              "iTexCoord0", "iTexCoord1",   "iTexCoord2",    "iTexCoord3",
                                              "iTexCoord4", "iTexCoord5",   "iTexCoord6",    "iTexCoord7",
                                              "iPSize",     "iBlendWeight", "iBlendIndices", "iTangent"};
    return location >= 0 && location < kAttribCount ? names[location] : "";
}

// Both stages take their varyings from here because GL links them by name. Flat shading touches
// the two colours alone; the texture coordinates stay interpolated. GLSL 3.30 wants matching
// interpolation qualifiers, so a vertex and a pixel stage that are linked together need the same
// flatColors.
static std::string Varyings(const char *direction, bool flatColors) {
    std::string s;
    const char *q = flatColors ? "flat " : "";
    s += std::string(q) + direction + " vec4 vD0;\n";
    s += std::string(q) + direction + " vec4 vD1;\n";
    for (int i = 0; i < 8; ++i)
        s += std::string(direction) + " vec4 vT" + std::to_string(i) + ";\n";
    return s;
}

// The version directive has to come before any other GLSL statement, so this text goes first in
// the source. The inputs carry no layout qualifier: their locations are not fixed by the text and
// have to be bound by name.
std::string VertexPrelude(bool flatColors) {
    std::string s = "#version 330 core\n";
    for (int i = 0; i < kAttribCount; ++i)
        s += std::string("in vec4 ") + AttribName(i) + ";\n";
    s += Varyings("out", flatColors);
    s += "uniform float sc_PointSizeDefault;\n";
    return s;
}

std::string PixelPrelude(bool flatColors) {
    std::string s = "#version 330 core\n";
    s += Varyings("in", flatColors);
    s += "out vec4 sc_FragColor;\nuniform int sc_AlphaFunc;\nuniform float sc_AlphaRef;\n";
    return s;
}

// The default point size is written before the entry call, so an entry that sets gl_PointSize
// itself wins. The position is changed after the call because the entry is what writes it. With w
// = 1, a depth of 0 becomes -1, 0.5 becomes 0 and 1 stays 1.
std::string VertexMain(const std::string &entry, bool points) {
    return std::string(points ? "\nvoid main() {\n  gl_PointSize = sc_PointSizeDefault;\n  " : "\nvoid main() {\n  ") + entry +
           "();\n  gl_Position.y = -gl_Position.y;\n  gl_Position.z = 2.0 * gl_Position.z - "
           "gl_Position.w;\n}\n";
}

std::string PixelMain(const std::string &entry, int alphaFunc) {
    // Direct3D compares the alpha in 0..255 steps against the reference.
    std::string s = "\nvoid main() {\n  vec4 c = " + entry + "();\n";
    // A negative alphaFunc leaves the choice to a uniform, so one compiled program serves every
    // comparison, at the price of a discard in the shader. Alpha is rounded to a whole step first:
    // 0.5 gives floor(127.5 + 0.5) = 128, which passes "greater or equal" against 128 but fails
    // "greater". The fixed branch below has to round the same way, or the two forms would
    // disagree.
    if (alphaFunc < 0) {
        s += "  if (sc_AlphaFunc != 8) {\n"
             "    float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n"
             "    bool pass = sc_AlphaFunc == 2 ? a < sc_AlphaRef : sc_AlphaFunc == 3 ? a == sc_AlphaRef :\n"
             "                sc_AlphaFunc == 4 ? a <= sc_AlphaRef : sc_AlphaFunc == 5 ? a > sc_AlphaRef :\n"
             "                sc_AlphaFunc == 6 ? a != sc_AlphaRef : sc_AlphaFunc == 7 ? a >= sc_AlphaRef : "
             "false;\n"
             "    if (!pass) discard;\n"
             "  }\n";
    } else if (alphaFunc != 8) {
        // Indexed by the D3DCMP value. Those values start at 1 (never), so entry 0 just fills the
        // gap and also rejects every pixel.
        static const char *const kPass[] = {"false",
                                            "false",
                                            "a < sc_AlphaRef",
                                            "a == sc_AlphaRef",
                                            "a <= sc_AlphaRef",
                                            "a > sc_AlphaRef",
                                            "a != sc_AlphaRef",
                                            "a >= sc_AlphaRef"};
        const char *pass = alphaFunc < 8 ? kPass[alphaFunc] : "true";
        s += "  float a = floor(clamp(c.a, 0.0, 1.0) * 255.0 + 0.5);\n"
             "  if (!(" +
             std::string(pass) + ")) discard;\n";
    }
    s += "  sc_FragColor = c;\n}\n";
    return s;
}

} // namespace sc::d3d9

namespace sc::shader {
namespace {

using sc::d3d9::PixelMain;
using sc::d3d9::PixelPrelude;
using sc::d3d9::VertexMain;
using sc::d3d9::VertexPrelude;

// A vector counts as one row, so rows is also the number of registers that one element of the type
// takes: 1 for vec3, 3 for mat3.
struct TypeInfo {
    const char *name;
    ValueKind kind;
    int rows, columns;
};

// Names are compared as whole words, and ParseUniforms refuses a type that is not listed here,
// such as uint or mat4x3.
const TypeInfo kTypes[] = {
    {"float", ValueKind::Float, 1, 1},         {"vec2", ValueKind::Float, 1, 2},
    {"vec3", ValueKind::Float, 1, 3},          {"vec4", ValueKind::Float, 1, 4},
    {"mat2", ValueKind::Float, 2, 2},          {"mat3", ValueKind::Float, 3, 3},
    {"mat4", ValueKind::Float, 4, 4},          {"int", ValueKind::Int, 1, 1},
    {"ivec2", ValueKind::Int, 1, 2},           {"ivec3", ValueKind::Int, 1, 3},
    {"ivec4", ValueKind::Int, 1, 4},           {"bool", ValueKind::Bool, 1, 1},
    {"bvec2", ValueKind::Bool, 1, 2},          {"bvec3", ValueKind::Bool, 1, 3},
    {"bvec4", ValueKind::Bool, 1, 4},          {"sampler2D", ValueKind::Sampler, 1, 1},
    {"samplerCube", ValueKind::Sampler, 1, 1}, {"sampler3D", ValueKind::Sampler, 1, 1}};

// Removes comments so that declarations inside them are not picked up.
std::string StripComments(const std::string &s) {
    // The result is for scanning and is not what gets compiled, so lost line breaks inside block
    // comments do no harm to compiler messages.
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            size_t e = s.find("*/", i + 2);
            i = e == std::string::npos ? s.size() : e + 2;
            out += ' ';
        } else {
            out += s[i++];
        }
    }
    return out;
}

bool IsIdent(char c) {
    // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
    // bytes outside ASCII.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Numbers and truth values of an initializer, in order.
std::vector<double> InitValues(const std::string &init) {
    // This collects literals and does not evaluate expressions. "vec4(1.0, 0.5f, -2, true)" gives
    // 1, 0.5, -2, 1; the 4 of vec4 is passed over because a name character stands before it.
    std::vector<double> v;
    for (size_t i = 0; i < init.size();) {
        char c = init[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' ||
            ((c == '-' || c == '+') && i + 1 < init.size() &&
             (std::isdigit(static_cast<unsigned char>(init[i + 1])) || init[i + 1] == '.'))) {
            if (i > 0 && IsIdent(init[i - 1]) && c != '-' && c != '+') { // digits inside a name (vec4)
                ++i;
                continue;
            }
            char *end = nullptr;
            double d = std::strtod(init.c_str() + i, &end);
            size_t used = end - (init.c_str() + i);
            // strtod can consume nothing, for example at a lone dot. Stepping over the character
            // keeps the loop moving.
            if (used == 0) {
                ++i;
                continue;
            }
            v.push_back(d);
            i += used;
            while (i < init.size() && (init[i] == 'f' || init[i] == 'F' || init[i] == 'u' || init[i] == 'U'))
                ++i;
        } else if (init.compare(i, 4, "true") == 0 && (i == 0 || !IsIdent(init[i - 1]))) {
            v.push_back(1);
            i += 4;
        } else if (init.compare(i, 5, "false") == 0 && (i == 0 || !IsIdent(init[i - 1]))) {
            v.push_back(0);
            i += 5;
        } else {
            ++i;
        }
    }
    return v;
}

void FillDefaults(Constant &c, const std::vector<double> &init) {
    // Sets both the defaults and the current values, so a new program starts out with its
    // initializers applied. Values the initializer does not give stay 0, and surplus ones are
    // ignored. Samplers do not come through here.
    size_t n = static_cast<size_t>(c.ValuesPerElement()) * c.elements;
    std::vector<double> vals(n, 0.0);
    // One number means different things by type: mat3(2.0) sets indices 0, 4 and 8 and leaves the
    // rest 0, whereas vec4(2.0) sets all four components.
    if (init.size() == 1 && c.rows > 1) {
        for (int r = 0; r < c.rows; ++r)
            vals[r * c.columns + r] = init[0]; // matN(x): a diagonal
    } else if (init.size() == 1) {
        for (auto &x : vals)
            x = init[0];
    } else {
        for (size_t i = 0; i < n && i < init.size(); ++i)
            vals[i] = init[i];
    }
    if (c.kind == ValueKind::Float) {
        c.defaultFloats.assign(vals.begin(), vals.end());
        // GLSL matrix constructors list columns; keep rows like the CPU side.
        if (c.rows > 1 && init.size() > 1) {
            // mat2(1, 2, 3, 4) lists the columns (1, 2) and (3, 4), so it is stored by rows as 1,
            // 3, 2, 4. The single-number case needs no such step, as a diagonal matrix equals its
            // transpose.
            for (int e = 0; e < c.elements; ++e) {
                float *m = c.defaultFloats.data() + e * c.ValuesPerElement();
                // The element is copied first because the loop overwrites values it has yet to
                // read.
                std::vector<float> t(m, m + c.ValuesPerElement());
                for (int r = 0; r < c.rows; ++r)
                    for (int k = 0; k < c.columns; ++k)
                        m[r * c.columns + k] = t[k * c.rows + r];
            }
        }
        c.floats = c.defaultFloats;
    } else {
        // Int and bool constants share the integer storage. Fractions are cut towards zero.
        c.defaultInts.resize(n);
        for (size_t i = 0; i < n; ++i)
            c.defaultInts[i] = static_cast<int>(vals[i]);
        c.ints = c.defaultInts;
    }
}

// Reads every "uniform TYPE name[N] = init, name2;" statement of the body.
bool ParseUniforms(const std::string &text, std::vector<Constant> &out, std::string *errors) {
    // Appends to out as it goes, so after a failure out may already hold the constants of earlier
    // declarations. The errors pointer may be null.
    std::string s = StripComments(text);
    // Each register kind counts on its own, in declaration order. "uniform mat4 m; uniform vec4
    // c[2]; uniform int n;" puts m in float registers 0..3, c in 4..5 and n in int register 0.
    // Reordering or inserting a uniform therefore moves the later ones of its kind.
    int floatReg = 0, intReg = 0, boolReg = 0, sampler = 0;
    for (size_t pos = 0; (pos = s.find("uniform", pos)) != std::string::npos;) {
        // Skips longer names that merely contain the keyword, such as "uniforms".
        if ((pos > 0 && IsIdent(s[pos - 1])) || (pos + 7 < s.size() && IsIdent(s[pos + 7]))) {
            pos += 7;
            continue;
        }
        size_t end = s.find(';', pos);
        if (end == std::string::npos) {
            if (errors)
                *errors += "uniform declaration without ';'\n";
            return false;
        }
        std::string decl = s.substr(pos + 7, end - pos - 7);
        pos = end + 1;
        // Type: the first identifier that names a known type (precision words are skipped).
        size_t i = 0;
        const TypeInfo *type = nullptr;
        while (i < decl.size()) {
            while (i < decl.size() && !IsIdent(decl[i]))
                ++i;
            size_t b = i;
            while (i < decl.size() && IsIdent(decl[i]))
                ++i;
            std::string word = decl.substr(b, i - b);
            if (word.empty())
                break;
            for (const TypeInfo &t : kTypes)
                if (word == t.name)
                    type = &t;
            if (type)
                break;
            // Any other word before the type ends the parse. This is also how a uniform block is
            // refused: its block name is taken for an unknown type.
            if (word != "lowp" && word != "mediump" && word != "highp" && word != "const") {
                if (errors)
                    *errors += "unsupported uniform type '" + word + "'\n";
                return false;
            }
        }
        if (!type) {
            if (errors)
                *errors += "uniform without a type\n";
            return false;
        }
        // Declarators separated by commas at nesting depth 0.
        std::string rest = decl.substr(i);
        // Commas inside parentheses or brackets belong to an initializer or a size. " a = vec2(1,
        // 2), b[2]" splits into " a = vec2(1, 2)" and " b[2]".
        std::vector<std::string> parts;
        int depth = 0;
        size_t start = 0;
        for (size_t k = 0; k < rest.size(); ++k) {
            if (rest[k] == '(' || rest[k] == '[')
                ++depth;
            else if (rest[k] == ')' || rest[k] == ']')
                --depth;
            else if (rest[k] == ',' && depth == 0) {
                parts.push_back(rest.substr(start, k - start));
                start = k + 1;
            }
        }
        parts.push_back(rest.substr(start));
        for (const std::string &p : parts) {
            size_t k = 0;
            while (k < p.size() && !IsIdent(p[k]))
                ++k;
            size_t b = k;
            while (k < p.size() && IsIdent(p[k]))
                ++k;
            Constant c;
            c.name = p.substr(b, k - b);
            if (c.name.empty()) {
                if (errors)
                    *errors += "uniform without a name\n";
                return false;
            }
            c.glslType = type->name;
            c.kind = type->kind;
            c.rows = type->rows;
            c.columns = type->columns;
            size_t br = p.find('[', k);
            size_t eq = p.find('=', k);
            // A bracket after the equals sign is part of the initializer, not an array size.
            if (br != std::string::npos && (eq == std::string::npos || br < eq)) {
                // atoi gives 0 for a size that is not a literal number, such as a named constant,
                // and the check below turns that into an error.
                c.elements = std::atoi(p.c_str() + br + 1);
                if (c.elements <= 0) {
                    if (errors)
                        *errors += "uniform array '" + c.name + "' needs a constant size\n";
                    return false;
                }
            }
            std::vector<double> init;
            if (eq != std::string::npos)
                init = InitValues(p.substr(eq + 1));
            // A sampler's value is its sampler index, and an initializer is ignored. An array
            // takes one index per element but stores just the first: after "sampler2D a[3]" at 0,
            // the next sampler gets 3.
            if (c.kind == ValueKind::Sampler) {
                c.samplerIndex = sampler;
                sampler += c.elements;
                c.ints.assign(1, c.samplerIndex);
                c.defaultInts = c.ints;
            } else {
                FillDefaults(c, init);
            }
            // Counted in rows, so "mat4 m[2]" takes 8 registers and a float takes a whole one.
            int regs = c.rows * c.elements;
            c.registerCount = regs;
            if (c.kind == ValueKind::Float) {
                c.registerIndex = floatReg;
                floatReg += regs;
            } else if (c.kind == ValueKind::Int) {
                c.registerIndex = intReg;
                intReg += regs;
            } else if (c.kind == ValueKind::Bool) {
                c.registerIndex = boolReg;
                boolReg += regs;
            } else {
                // For samplers the register number is the sampler index, replacing the count set
                // above.
                c.registerIndex = c.samplerIndex;
                c.registerCount = c.elements;
            }
            out.push_back(std::move(c));
        }
    }
    return true;
}

bool HasEntry(const std::string &body, const std::string &entry, Stage stage) {
    // Accepts the name as a whole word with an opening parenthesis after it and the stage's return
    // type before it. Parameters are not looked at, and a prototype is enough. The entry must not
    // be empty, because the search moves forward by its length; BuildProgram checks that first.
    std::string s = StripComments(body);
    const char *ret = stage == Stage::Vertex ? "void" : "vec4";
    for (size_t pos = 0; (pos = s.find(entry, pos)) != std::string::npos; pos += entry.size()) {
        if ((pos > 0 && IsIdent(s[pos - 1])) ||
            (pos + entry.size() < s.size() && IsIdent(s[pos + entry.size()])))
            continue;
        size_t k = pos + entry.size();
        while (k < s.size() && std::isspace(static_cast<unsigned char>(s[k])))
            ++k;
        if (k >= s.size() || s[k] != '(')
            continue;
        // Walks back over the spaces and then over the word before the name. In "c = shade()" that
        // word is empty, so a call does not count as the entry point.
        size_t b = pos;
        while (b > 0 && std::isspace(static_cast<unsigned char>(s[b - 1])))
            --b;
        size_t e = b;
        while (b > 0 && IsIdent(s[b - 1]))
            --b;
        if (s.compare(b, e - b, ret) == 0)
            return true;
    }
    return false;
}

std::string WithoutVersion(const std::string &body) {
    std::string s = body;
    size_t v = s.find("#version");
    if (v != std::string::npos) {
        // The newline stays, so the lines after the directive keep their numbers in compiler
        // messages.
        size_t e = s.find('\n', v);
        s.erase(v, e == std::string::npos ? std::string::npos : e - v);
    }
    return s;
}

// The weak pointers let programs die while their tokens still exist. The two maps mirror each
// other and are read and changed under the lock.
struct Registry {
    std::mutex lock;
    uint64_t next = 1;
    std::map<uint64_t, std::weak_ptr<Program>> programs;
    std::map<const Program *, uint64_t> ids;
};
Registry &TheRegistry() {
    static Registry r;
    return r;
}

constexpr DWORD kMagic = 0x48534353; // "SCSH"

} // namespace

// Names are matched exactly. The pointer leads into the constants vector, so it is good only as
// long as that vector is not resized.
Constant *Program::Find(const char *name) {
    if (!name)
        return nullptr;
    for (Constant &c : constants)
        if (c.name == name)
            return &c;
    return nullptr;
}

void Program::SetDefaults() {
    for (Constant &c : constants) {
        // Samplers are restored too: their default is the index they were given when parsed.
        c.floats = c.defaultFloats;
        c.ints = c.defaultInts;
    }
    Touch();
}

// A register is four floats wide, but a constant takes only as many as its columns. For a mat3 at
// register 4, writing one register at 5 changes row 1, the floats 3..5, and skips the fourth input
// value. Registers that no constant covers are ignored, and a constant may be written in part.
void Program::WriteFloatRegisters(UINT start, const float *data, UINT count) {
    for (Constant &c : constants) {
        if (c.kind != ValueKind::Float)
            continue;
        for (int r = 0; r < c.registerCount; ++r) {
            UINT reg = c.registerIndex + r;
            if (reg < start || reg >= start + count)
                continue;
            const float *src = data + (reg - start) * 4;
            // For "mat4 m[2]", r = 5 is element 1, row 1, and so starts at float 16 + 4 = 20.
            int element = r / c.rows, row = r % c.rows;
            float *dst = c.floats.data() + element * c.ValuesPerElement() + row * c.columns;
            for (int k = 0; k < c.columns; ++k)
                dst[k] = src[k];
        }
    }
    Touch();
}

void Program::WriteIntRegisters(UINT start, const int *data, UINT count) {
    for (Constant &c : constants) {
        if (c.kind != ValueKind::Int)
            continue;
        for (int r = 0; r < c.registerCount; ++r) {
            UINT reg = c.registerIndex + r;
            if (reg < start || reg >= start + count)
                continue;
            // The source has four ints per register, while the constant is packed: for "ivec2
            // a[3]", r = 2 fills ints 4 and 5. Int types have a single row, so r is the element.
            for (int k = 0; k < c.columns; ++k)
                c.ints[r * c.columns + k] = data[(reg - start) * 4 + k];
        }
    }
    Touch();
}

void Program::WriteBoolRegisters(UINT start, const BOOL *data, UINT count) {
    for (Constant &c : constants) {
        if (c.kind != ValueKind::Bool)
            continue;
        for (int r = 0; r < c.registerCount; ++r) {
            UINT reg = c.registerIndex + r;
            // Here a register is a single BOOL, not a group of four, so a bvec gets the same value
            // in all its components. Any nonzero input is stored as 1.
            if (reg >= start && reg < start + count)
                for (int k = 0; k < c.columns; ++k)
                    c.ints[r * c.columns + k] = data[reg - start] ? 1 : 0;
        }
    }
    Touch();
}

std::shared_ptr<Program> BuildProgram(Stage stage, const std::string &body, const std::string &entry,
                                      std::string *errors) {
    // Returns null when the entry point is missing or a uniform cannot be read. The GLSL itself is
    // not compiled here, so a returned program can still have syntax errors; Validate finds those.
    std::string text = WithoutVersion(body);
    if (entry.empty() || !HasEntry(text, entry, stage)) {
        if (errors)
            *errors += std::string("entry point '") + entry + "' (" +
                       (stage == Stage::Vertex ? "void" : "vec4") + " " + entry + "()) not found\n";
        return nullptr;
    }
    auto p = std::make_shared<Program>();
    p->stage = stage;
    p->entry = entry;
    p->body = text;
    if (!ParseUniforms(text, p->constants, errors))
        return nullptr;
    if (stage == Stage::Vertex) {
        // The line directive after the prelude makes compiler messages count from the caller's
        // first line. The two vertex sources differ just in whether main writes the point size.
        p->source = VertexPrelude(false) + "#line 1\n" + text + VertexMain(entry, true);
        p->shapeSource = VertexPrelude(false) + "#line 1\n" + text + VertexMain(entry, false);
    } else {
        // Without an alphaFunc argument, the alpha test is chosen at run time by uniforms.
        p->source = PixelPrelude(false) + "#line 1\n" + text + PixelMain(entry);
    }
    return p;
}

bool Validate(const Program &program, std::string *errors) {
    // With no current context or no GL functions nothing can be compiled, so true here means that
    // no error was found, not that the shader compiled.
    if (eglGetCurrentContext() == EGL_NO_CONTEXT || !gl::Load())
        return true;
    GLuint sh = gl::CreateShader(program.stage == Stage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char *src = program.source.c_str();
    gl::ShaderSource(sh, 1, &src, nullptr);
    gl::CompileShader(sh);
    GLint ok = 0;
    gl::GetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok && errors) {
        // A longer log is cut to fit. The zeroed buffer keeps the text terminated even if GL
        // writes nothing.
        char log[4096] = {};
        gl::GetShaderInfoLog(sh, sizeof log, nullptr, log);
        *errors += log;
    }
    gl::DeleteShader(sh);
    return ok != 0;
}

std::vector<DWORD> MakeFunction(const std::shared_ptr<Program> &program) {
    Registry &r = TheRegistry();
    uint64_t id;
    {
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.ids.find(program.get());
        auto live = it != r.ids.end() ? r.programs.find(it->second) : r.programs.end();
        // A new program can get the address of a dead one, so finding the pointer in ids is not
        // proof. The id is reused only if its weak pointer still leads to this very program.
        if (live != r.programs.end() && live->second.lock() == program) {
            id = it->second;
        } else {
            // Ids only count up, so old tokens cannot come to name a newer program.
            id = r.next++;
            r.programs[id] = program;
            r.ids[program.get()] = id;
        }
        // Forget entries whose programs are gone.
        for (auto e = r.programs.begin(); e != r.programs.end();) {
            if (e->second.expired()) {
                // An expired weak pointer no longer tells its address, so the entry is searched by
                // id. If the address has been taken over by the current program, its entry already
                // holds the new id, and the search leaves it alone.
                for (auto i = r.ids.begin(); i != r.ids.end(); ++i)
                    if (i->second == e->first) {
                        r.ids.erase(i);
                        break;
                    }
                e = r.programs.erase(e);
            } else {
                ++e;
            }
        }
    }
    // magic, stage, id (2 words), entry length, body length, then the text padded to words.
    std::string text = program->entry + program->body;
    // Adding 4 before dividing leaves at least one zero byte after the text: 3 bytes take one
    // word, 4 bytes take two.
    std::vector<DWORD> f(6 + (text.size() + 4) / 4, 0);
    f[0] = kMagic;
    f[1] = program->stage == Stage::Vertex ? 0 : 1;
    f[2] = static_cast<DWORD>(id);
    f[3] = static_cast<DWORD>(id >> 32);
    f[4] = static_cast<DWORD>(program->entry.size());
    f[5] = static_cast<DWORD>(program->body.size());
    std::memcpy(f.data() + 6, text.data(), text.size());
    return f;
}

// Gives back the living program itself when there is one, so its current constant values come
// along. Null tokens, a wrong magic word or an unknown stage give null.
std::shared_ptr<Program> FromFunction(const DWORD *f) {
    if (!f || f[0] != kMagic || f[1] > 1)
        return nullptr;
    // The high word is widened before the shift, as shifting a 32-bit value by 32 is undefined.
    uint64_t id = f[2] | (static_cast<uint64_t>(f[3]) << 32);
    {
        Registry &r = TheRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.programs.find(id);
        if (it != r.programs.end())
            if (auto p = it->second.lock())
                return p;
    }
    // The table is gone: build the program again from the text carried in the tokens.
    const char *text = reinterpret_cast<const char *>(f + 6);
    // Both lengths are in bytes and nothing separates the two strings, so the body starts right
    // where the entry name ends. The tokens must be a complete array, since the lengths are read
    // from them.
    std::string entry(text, f[4]);
    std::string body(text + f[4], f[5]);
    // The rebuilt program is a new object with default constants. It is not entered in the
    // registry here, so a second call with the same tokens builds another one.
    return BuildProgram(f[1] == 0 ? Stage::Vertex : Stage::Pixel, body, entry, nullptr);
}

} // namespace sc::shader
