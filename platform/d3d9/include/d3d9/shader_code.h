// Programmable shaders of the device: GLSL text with Direct3D-style entry points and constants.
//
// The source is a GLSL 3.30 body without a #version line. A vertex shader defines
// `void ENTRY()` that reads the inputs iPosition, iNormal, iColor0, iColor1, iTexCoord0..7,
// iPSize, iBlendWeight, iBlendIndices, iTangent (all vec4; missing components read as
// (0, 0, 0, 1)) and writes gl_Position in Direct3D clip space (depth 0..w) and the outputs
// vD0, vD1 (colours) and vT0..vT7 (texture coordinates). A pixel shader defines `vec4 ENTRY()`
// that reads vD0, vD1 and vT0..vT7 and returns the colour. Either stage pairs with the
// fixed-function other stage through those names. Matrices are row-major as set from the CPU:
// write `v * M` for Direct3D's mul(v, M). Sampler uniforms take the texture stages 0, 1, ...
// in the order they are declared.
#pragma once

#include "base/types.h"

#include <memory>
#include <string>
#include <vector>

namespace sc::shader {

enum class Stage { Vertex, Pixel };

enum class ValueKind { Float, Int, Bool, Sampler };

// One uniform of a shader with its current and default values. Float values of matrices are
// stored row by row, as Direct3D keeps them.
struct Constant {
    std::string name;
    std::string glslType;
    ValueKind kind = ValueKind::Float;
    int rows = 1;     // 1 for scalars and vectors, 2..4 for matrices
    int columns = 1;  // vector size or matrix columns
    int elements = 1; // array length
    int registerIndex = 0;
    int registerCount = 0;
    int samplerIndex = -1;
    std::vector<float> floats;
    std::vector<int> ints;
    std::vector<float> defaultFloats;
    std::vector<int> defaultInts;

    int ValuesPerElement() const { return rows * columns; }
};

// The compiled form of one shader: the full GLSL source and its constants. Shared by the
// constant table (which writes values) and the device shader object (which uploads them).
struct Program {
    Stage stage = Stage::Vertex;
    std::string entry;
    std::string body;   // the caller's text
    std::string source; // complete GLSL given to the driver
    std::string shapeSource; // of a vertex program, for primitives other than points
    std::vector<Constant> constants;
    uint64_t version = 1; // bumped on every value change

    Constant *Find(const char *name);
    void SetDefaults();
    void Touch() { ++version; }
    // Writes register-addressed values (Set*ShaderConstant*) into the constants they cover.
    void WriteFloatRegisters(UINT start, const float *data, UINT count);
    void WriteIntRegisters(UINT start, const int *data, UINT count);
    void WriteBoolRegisters(UINT start, const BOOL *data, UINT count);
};

// Builds a program from source: parses the uniform declarations and their initializers and
// wraps the entry point. Fails (null, with a message) when the entry point is missing or a
// declaration cannot be read. Compiler errors of the driver are found by Validate.
std::shared_ptr<Program> BuildProgram(Stage stage, const std::string &body, const std::string &entry,
                                      std::string *errors);

// Compiles the program's stage on the calling thread's current GL context, if there is one;
// true without a context (the device compiles again at creation and reports failures there).
bool Validate(const Program &program, std::string *errors);

// The function token stream handed to Create*Shader: it names the program (kept alive in a
// registry for as long as any holder of the tokens or of the program exists).
std::vector<DWORD> MakeFunction(const std::shared_ptr<Program> &program);
std::shared_ptr<Program> FromFunction(const DWORD *function);

} // namespace sc::shader
