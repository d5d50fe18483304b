// Buffers, shader compilation and constant tables.
#include "base/refcounted.h"
#include "d3d9/shader_code.h"
#include "d3dx/d3dx9.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

template <class Iface> using Counted = sc::RefCountedUnknown<Iface>;

// A block of bytes whose size is fixed at construction. The size-only constructor fills it with
// zeros.
class Buffer final : public Counted<ID3DXBuffer> {
public:
    explicit Buffer(size_t size) : data_(size) {}
    Buffer(const void *data, size_t size)
        : data_(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size) {}
    void *GetBufferPointer() override { return data_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(data_.size()); }

private:
    std::vector<uint8_t> data_;
};

LPD3DXBUFFER TextBuffer(const std::string &text) {
    // The extra byte carries the terminating zero, so callers can read the buffer as a C string:
    // "abc" gives 4 bytes.
    auto *b = new Buffer(text.size() + 1);
    std::memcpy(b->GetBufferPointer(), text.c_str(), text.size() + 1);
    return b;
}

using sc::shader::Constant;
using sc::shader::Program;
using sc::shader::ValueKind;

// A view of a program's constants by handle. The setters ignore the device argument: they store
// values in the shared program and call Touch on it, so nothing is sent to the device here.
// Handles are pointers to name text owned by the program or by this table, and must not be used
// after their owner is gone.
class ConstantTable final : public Counted<ID3DXConstantTable> {
public:
    explicit ConstantTable(std::shared_ptr<Program> program) : program_(std::move(program)) {
        // Built once, since GetBufferPointer hands out a pointer into this vector, which has to
        // stay put for the table's life.
        function_ = sc::shader::MakeFunction(program_);
    }

    void *GetBufferPointer() override { return function_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(function_.size() * sizeof(DWORD)); }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC *d) override {
        if (!d)
            return D3DERR_INVALIDCALL;
        d->Creator = "sc_d3dx";
        // The version is 3.0 for both stages, whatever profile the shader was compiled with.
        d->Version = program_->stage == sc::shader::Stage::Vertex ? D3DVS_VERSION(3, 0) : D3DPS_VERSION(3, 0);
        d->Constants = static_cast<UINT>(program_->constants.size());
        return D3D_OK;
    }

    HRESULT GetConstantDesc(D3DXHANDLE h, D3DXCONSTANT_DESC *desc, UINT *count) override {
        int element = -1;
        // Resolve leaves element at -1 for a whole constant. An element index narrows the register
        // range, the size and the default value below to that one element.
        Constant *c = Resolve(h, &element);
        if (!c)
            return D3DERR_INVALIDCALL;
        // A null desc with a count pointer only asks how many descriptions there are, and a handle
        // names exactly one constant.
        if (count && !desc) {
            *count = 1;
            return D3D_OK;
        }
        if (!desc)
            return D3DERR_INVALIDCALL;
        if (count)
            *count = 1;
        D3DXCONSTANT_DESC &d = *desc;
        d.Name = c->name.c_str();
        d.RegisterSet = c->kind == ValueKind::Float  ? D3DXRS_FLOAT4
                        : c->kind == ValueKind::Int  ? D3DXRS_INT4
                        : c->kind == ValueKind::Bool ? D3DXRS_BOOL
                                                     : D3DXRS_SAMPLER;
        // A numeric element takes one register per row and a sampler takes one. For an array of
        // 4-row matrices starting at register 10, element 2 starts at 10 + 2 * 4 = 18 and covers 4
        // registers.
        UINT perElement = c->kind == ValueKind::Sampler ? 1 : static_cast<UINT>(c->rows);
        d.RegisterIndex = static_cast<UINT>(c->registerIndex) + (element >= 0 ? element * perElement : 0);
        d.RegisterCount = element >= 0 ? perElement : static_cast<UINT>(c->registerCount);
        // The tests run from the widest shape down, so a constant with several rows counts as a
        // matrix even if it has one column.
        d.Class = c->kind == ValueKind::Sampler ? D3DXPC_OBJECT
                  : c->rows > 1                 ? D3DXPC_MATRIX_ROWS
                  : c->columns > 1              ? D3DXPC_VECTOR
                                                : D3DXPC_SCALAR;
        d.Type = c->kind == ValueKind::Float  ? D3DXPT_FLOAT
                 : c->kind == ValueKind::Int  ? D3DXPT_INT
                 : c->kind == ValueKind::Bool ? D3DXPT_BOOL
                                              : D3DXPT_SAMPLER2D;
        d.Rows = static_cast<UINT>(c->rows);
        d.Columns = static_cast<UINT>(c->columns);
        d.Elements = element >= 0 ? 1 : static_cast<UINT>(c->elements);
        d.StructMembers = 0;
        // Each component counts as 4 bytes, bools included: a 4x4 matrix array of 3 elements gives
        // 4 * 4 * 4 * 3 = 192.
        d.Bytes = 4 * d.Rows * d.Columns * d.Elements;
        // Counted in values, not bytes, because it is added to typed pointers.
        size_t offset = element >= 0 ? static_cast<size_t>(element) * c->ValuesPerElement() : 0;
        d.DefaultValue = c->kind == ValueKind::Float
                             ? static_cast<const void *>(c->defaultFloats.data() + offset)
                             : static_cast<const void *>(c->defaultInts.data() + offset);
        return D3D_OK;
    }

    UINT GetSamplerIndex(D3DXHANDLE h) override {
        int element = -1;
        Constant *c = Resolve(h, &element);
        if (!c || c->kind != ValueKind::Sampler)
            return static_cast<UINT>(-1);
        // Samplers of an array sit side by side, so element 2 of an array at sampler 3 is sampler
        // 5.
        return static_cast<UINT>(c->samplerIndex + (element > 0 ? element : 0));
    }

    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override {
        if (parent || index >= program_->constants.size())
            return nullptr;
        // The name's own pointer serves as the handle, which Resolve recognises by address without
        // parsing text.
        return program_->constants[index].name.c_str();
    }

    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, const char *name) override {
        if (parent || !name)
            return nullptr; // no structures
        int element = -1;
        // Turns free text into a lasting handle: "a" gives the constant's name pointer and "a[2]"
        // gives an element handle, so the caller's string need not outlive the call.
        Constant *c = Resolve(name, &element);
        if (!c)
            return nullptr;
        return element >= 0 ? ElementHandle(*c, element) : c->name.c_str();
    }

    D3DXHANDLE GetConstantElement(D3DXHANDLE h, UINT index) override {
        int element = -1;
        Constant *c = Resolve(h, &element);
        // An element has no elements of its own, so an element handle is refused here.
        if (!c || element >= 0 || index >= static_cast<UINT>(c->elements))
            return nullptr;
        return ElementHandle(*c, static_cast<int>(index));
    }

    HRESULT SetDefaults(IDirect3DDevice9 *) override {
        program_->SetDefaults();
        return D3D_OK;
    }

    // Copies raw 4-byte values with no conversion by type, so the caller's data must already match
    // the constant: floats for a float constant, ints for an int or bool one.
    HRESULT SetValue(IDirect3DDevice9 *, D3DXHANDLE h, const void *data, UINT bytes) override {
        int element = -1;
        Constant *c = Resolve(h, &element);
        if (!c || !data || c->kind == ValueKind::Sampler)
            return D3DERR_INVALIDCALL;
        size_t first = element >= 0 ? static_cast<size_t>(element) * c->ValuesPerElement() : 0;
        if (c->kind == ValueKind::Float) {
            // A trailing partial value is dropped, so 10 bytes write 2 floats, and the copy stops
            // at the end of the constant's storage.
            size_t n = std::min<size_t>(bytes / 4, c->floats.size() - first);
            std::memcpy(c->floats.data() + first, data, n * 4);
        } else {
            size_t n = std::min<size_t>(bytes / 4, c->ints.size() - first);
            std::memcpy(c->ints.data() + first, data, n * 4);
            // Bools are kept as 0 or 1, so any nonzero input becomes 1. Put compares against that
            // form.
            if (c->kind == ValueKind::Bool)
                for (size_t i = first; i < first + n; ++i)
                    c->ints[i] = c->ints[i] != 0;
        }
        // Unlike the other setters, this one does not compare old and new values, so a successful
        // call touches the program even if nothing changed.
        program_->Touch();
        return D3D_OK;
    }

    HRESULT SetBool(IDirect3DDevice9 *d, D3DXHANDLE h, BOOL b) override { return SetBoolArray(d, h, &b, 1); }
    HRESULT SetBoolArray(IDirect3DDevice9 *, D3DXHANDLE h, const BOOL *pb, UINT count) override {
        // The typed setters share Write by passing values as doubles, which hold every 32-bit int
        // and finite float exactly. Put then converts to the constant's own kind, so SetInt works
        // on a float constant and SetFloat on an int one.
        return Write(h, count, [&](size_t i) { return pb[i] ? 1.0 : 0.0; });
    }
    HRESULT SetInt(IDirect3DDevice9 *d, D3DXHANDLE h, INT n) override { return SetIntArray(d, h, &n, 1); }
    HRESULT SetIntArray(IDirect3DDevice9 *, D3DXHANDLE h, const INT *pn, UINT count) override {
        return Write(h, count, [&](size_t i) { return static_cast<double>(pn[i]); });
    }
    HRESULT SetFloat(IDirect3DDevice9 *d, D3DXHANDLE h, FLOAT f) override {
        return SetFloatArray(d, h, &f, 1);
    }
    HRESULT SetFloatArray(IDirect3DDevice9 *, D3DXHANDLE h, const FLOAT *pf, UINT count) override {
        return Write(h, count, [&](size_t i) { return static_cast<double>(pf[i]); });
    }
    // A vector fills as many components as the constant has; the rest of a vec4 is dropped.
    HRESULT SetVector(IDirect3DDevice9 *d, D3DXHANDLE h, const D3DXVECTOR4 *v) override {
        return SetVectorArray(d, h, v, 1);
    }
    HRESULT SetVectorArray(IDirect3DDevice9 *, D3DXHANDLE h, const D3DXVECTOR4 *v, UINT count) override {
        int element = -1;
        Constant *c = Resolve(h, &element);
        if (!c || !v || c->kind == ValueKind::Sampler)
            return D3DERR_INVALIDCALL;
        // Each input vector fills one element. For a float3 array, v[1].x, y and z go to values 3,
        // 4 and 5, and v[1].w is dropped.
        int per = c->ValuesPerElement();
        int first = element >= 0 ? element : 0;
        // An element handle limits the write to that element, even when count is larger; a whole
        // array stops at its last element.
        int last = element >= 0 ? element + 1 : c->elements;
        bool changed = false;
        for (UINT k = 0; k < count && first + static_cast<int>(k) < last; ++k)
            for (int i = 0; i < std::min(per, 4); ++i)
                changed = Put(*c, (first + k) * per + i, (&v[k].x)[i]) || changed;
        if (changed)
            program_->Touch();
        return D3D_OK;
    }
    HRESULT SetMatrix(IDirect3DDevice9 *d, D3DXHANDLE h, const D3DXMATRIX *m) override {
        return SetMatrixArray(d, h, m, 1);
    }
    HRESULT SetMatrixArray(IDirect3DDevice9 *, D3DXHANDLE h, const D3DXMATRIX *m, UINT count) override {
        return WriteMatrices(h, m, count, false);
    }
    HRESULT SetMatrixTranspose(IDirect3DDevice9 *, D3DXHANDLE h, const D3DXMATRIX *m) override {
        return WriteMatrices(h, m, 1, true);
    }

    std::shared_ptr<Program> program() const { return program_; }

private:
    // A handle is a constant's own name pointer, an element handle, or any name text ("a" or "a[2]").
    Constant *Resolve(D3DXHANDLE h, int *element) {
        *element = -1;
        // The output is reset before this test, so callers can read element as "whole constant"
        // unless an element was found.
        if (!h)
            return nullptr;
        // Addresses are compared before any text, so the handles this table gave out resolve
        // without a parse or a name lookup.
        for (Constant &c : program_->constants)
            if (h == c.name.c_str())
                return &c;
        for (size_t i = 0; i < elementNames_.size(); ++i)
            if (h == elementNames_[i].c_str()) {
                *element = elementIndex_[i];
                return program_->Find(elementOwner_[i].c_str());
            }
        // Anything else is read as zero-terminated text, so a handle from elsewhere must still
        // point to a live string.
        std::string name(h);
        size_t br = name.find('[');
        if (br != std::string::npos) {
            // atoi stops at the closing bracket, so "a[2]" gives 2. The index is checked against
            // the element count, and an index out of range makes the whole handle unknown.
            int e = std::atoi(name.c_str() + br + 1);
            Constant *c = program_->Find(name.substr(0, br).c_str());
            if (!c || e < 0 || e >= c->elements)
                return nullptr;
            *element = e;
            return c;
        }
        return program_->Find(name.c_str());
    }

    D3DXHANDLE ElementHandle(const Constant &c, int element) {
        // The handle is the text "name[index]" itself. It is reused when already made, so asking
        // for the same element again gives the same pointer.
        std::string n = c.name + "[" + std::to_string(element) + "]";
        for (size_t i = 0; i < elementNames_.size(); ++i)
            if (elementNames_[i] == n)
                return elementNames_[i].c_str();
        // The three deques are parallel and must grow together: Resolve uses a position in the
        // names to find the owner and the index.
        elementNames_.push_back(n);
        elementOwner_.push_back(c.name);
        elementIndex_.push_back(element);
        return elementNames_.back().c_str();
    }

    // Whether the value changed.
    static bool Put(Constant &c, size_t i, double v) {
        // Stores one value in the constant's own kind. An index past the storage is ignored and
        // reported as no change.
        if (c.kind == ValueKind::Float) {
            if (i >= c.floats.size())
                return false;
            const float f = static_cast<float>(v);
            // Compares bits, not numbers: 0.0 to -0.0 counts as a change, while writing the same
            // NaN again does not.
            if (std::memcmp(&c.floats[i], &f, sizeof f) == 0)
                return false;
            c.floats[i] = f;
            return true;
        }
        if (i >= c.ints.size())
            return false;
        // Ints drop the fraction, so 2.9 becomes 2. For a bool any nonzero value counts, so 0.5
        // becomes 1.
        const int n = c.kind == ValueKind::Bool ? (v != 0.0) : static_cast<int>(v);
        if (c.ints[i] == n)
            return false;
        c.ints[i] = n;
        return true;
    }

    // Common path of the scalar and scalar-array setters. It calls value(i) only for values that
    // fit, so a count beyond the constant or element is cut off without an error.
    template <class F> HRESULT Write(D3DXHANDLE h, UINT count, F value) {
        int element = -1;
        Constant *c = Resolve(h, &element);
        if (!c || c->kind == ValueKind::Sampler)
            return D3DERR_INVALIDCALL;
        // With 4 values per element, element 2 covers values 8 to 11: first is 8 and end is 12.
        size_t first = element >= 0 ? static_cast<size_t>(element) * c->ValuesPerElement() : 0;
        size_t end = element >= 0 ? first + c->ValuesPerElement()
                                  : static_cast<size_t>(c->ValuesPerElement()) * c->elements;
        // Values written unchanged leave the program as uploaded.
        bool changed = false;
        for (size_t i = 0; i < count && first + i < end; ++i)
            changed = Put(*c, first + i, value(i)) || changed;
        if (changed)
            program_->Touch();
        return D3D_OK;
    }

    // Writes one matrix per element, keeping only the rows and columns the constant has. Values
    // are stored row by row, so a 4x3 constant takes the first three columns of each row.
    HRESULT WriteMatrices(D3DXHANDLE h, const D3DXMATRIX *m, UINT count, bool transpose) {
        int element = -1;
        Constant *c = Resolve(h, &element);
        if (!c || !m || c->kind == ValueKind::Sampler)
            return D3DERR_INVALIDCALL;
        int per = c->ValuesPerElement();
        int first = element >= 0 ? element : 0;
        int last = element >= 0 ? element + 1 : c->elements;
        bool changed = false;
        for (UINT k = 0; k < count && first + static_cast<int>(k) < last; ++k)
            for (int r = 0; r < std::min(c->rows, 4); ++r)
                for (int col = 0; col < std::min(c->columns, 4); ++col) {
                    // Transposing swaps the indices on the source only; the place written stays
                    // the same.
                    float v = transpose ? m[k].m[col][r] : m[k].m[r][col];
                    // With 12 values per element and 3 columns, matrix 1, row 2, column 1 goes to
                    // value 12 + 2 * 3 + 1 = 19.
                    changed = Put(*c, static_cast<size_t>(first + k) * per + r * c->columns + col, v) || changed;
                }
        if (changed)
            program_->Touch();
        return D3D_OK;
    }

    // Shared ownership keeps the constants, and the names used as handles, alive as long as the
    // table.
    std::shared_ptr<Program> program_;
    std::vector<DWORD> function_;
    // A deque does not move its strings when it grows at the end; a vector could, and short
    // strings hold their text inside the object.
    std::deque<std::string> elementNames_; // stable addresses for element handles
    std::deque<std::string> elementOwner_;
    std::deque<int> elementIndex_;
};

} // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER *pp) {
    if (!pp)
        return D3DERR_INVALIDCALL;
    *pp = new Buffer(numBytes);
    return D3D_OK;
}

HRESULT D3DXCompileShader(const char *src, UINT srcLen, const D3DXMACRO *defines, LPD3DXINCLUDE include,
                          const char *function, const char *profile, DWORD, LPD3DXBUFFER *ppShader,
                          LPD3DXBUFFER *ppErrors, LPD3DXCONSTANTTABLE *ppTable) {
    // The outputs are cleared before any check, so a caller that gets an error finds null pointers
    // rather than old values.
    if (ppShader)
        *ppShader = nullptr;
    if (ppErrors)
        *ppErrors = nullptr;
    if (ppTable)
        *ppTable = nullptr;
    // Failures past the argument check go through here, so the caller gets a text with the E_FAIL
    // if it asked for one.
    auto fail = [&](const std::string &why) {
        if (ppErrors)
            *ppErrors = TextBuffer(why);
        return E_FAIL;
    };
    if (!src || !function || !profile)
        return D3DERR_INVALIDCALL;
    if (include)
        return fail("include handlers are not supported\n");
    sc::shader::Stage stage;
    // Only the prefix counts: "vs_2_0" and "vs_3_0" both select the vertex stage.
    if (std::strncmp(profile, "vs_", 3) == 0)
        stage = sc::shader::Stage::Vertex;
    else if (std::strncmp(profile, "ps_", 3) == 0)
        stage = sc::shader::Stage::Pixel;
    else
        return fail(std::string("unknown profile '") + profile + "'\n");
    std::string body;
    // The macros become #define lines ahead of the source, ending at the entry with a null name. A
    // null definition defines the name as empty.
    for (const D3DXMACRO *m = defines; m && m->Name; ++m)
        body += std::string("#define ") + m->Name + " " + (m->Definition ? m->Definition : "") + "\n";
    // A length of zero means the source is zero-terminated.
    body.append(src, srcLen ? srcLen : std::strlen(src));
    std::string errors;
    auto program = sc::shader::BuildProgram(stage, body, function, &errors);
    // Validation comes before any output is created, so a program that fails it yields neither a
    // shader nor a table. The fallback text covers a failure that left no message.
    if (!program || !sc::shader::Validate(*program, &errors))
        return fail(errors.empty() ? std::string("shader compilation failed\n") : errors);
    if (ppShader) {
        std::vector<DWORD> f = sc::shader::MakeFunction(program);
        *ppShader = new Buffer(f.data(), f.size() * sizeof(DWORD));
    }
    // The table shares the very program the shader function was made from, so values set through
    // it reach that program.
    if (ppTable)
        *ppTable = new ConstantTable(program);
    return D3D_OK;
}

HRESULT D3DXGetShaderConstantTable(const DWORD *function, LPD3DXCONSTANTTABLE *pp) {
    if (!function || !pp)
        return D3DERR_INVALIDCALL;
    // Gets the program back from its function tokens; tokens that yield no program are refused and
    // *pp is left untouched.
    auto program = sc::shader::FromFunction(function);
    if (!program)
        return D3DERR_INVALIDCALL;
    *pp = new ConstantTable(program);
    return D3D_OK;
}
