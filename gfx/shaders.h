#pragma once
// Vertex declarations, vertex and pixel programs, and the tables of named
// shader constants. Renderers set constants by name (or through an entry
// found once) without knowing which program reads them or in which
// register; the commit before a draw sends the bound program only the
// registers whose values changed since the backend last received them.

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/backend.h"
#include "gfx/device_resource.h"
#include "gfx/shader_code.h"

namespace bm {

// One entry of an element list; a stream above 15 ends the list.
// Type codes: 0 none (advances 0), 1..4 FLOAT1..4, 5 FLOAT16_2, 6 FLOAT16_4,
// 7 DEC3N, 8 none (advances 4), 9 SHORT2N, 10 UBYTE4N, 11 UBYTE4,
// 12 D3DCOLOR. Usage codes: 0 POSITION, 1 NORMAL, 2 COLOR0, 3 COLOR1,
// 4..11 TEXCOORD0..7, 12 POSITIONT.
struct VertexElement {
    uint32_t stream = 0;
    uint16_t gap = 0;
    uint16_t unused = 0;
    uint32_t type = 0;
    uint32_t usage = 0;
};
static_assert(sizeof(VertexElement) == 16);

constexpr uint32_t kVertexElementEnd = 0xFF;  // stream value that ends a list

// Bytes of a type code; 0 for codes outside the table.
uint32_t VertexTypeSize(uint32_t type);

class VertexDeclaration final : public DeviceResource {
public:
    ~VertexDeclaration() override;
    const DeclarationRef& backend_declaration() const { return declaration_; }
    const std::vector<DeclElement>& elements() const { return elements_; }

private:
    friend class RenderDevice;
    explicit VertexDeclaration(RenderDevice* device) : DeviceResource(device) {}
    DeclarationRef declaration_;
    std::vector<DeclElement> elements_;
};

constexpr uint32_t kConstantNameSize = 48;

struct ShaderConstant {
    char name[kConstantNameSize] = {};
    int32_t registerSet = 0;  // 0 float4, 2 bool
    int32_t rows = 0;
    int32_t columns = 0;
    int32_t elements = 0;
    int32_t registerCount = 0;
    uint32_t changeCounter = 0;
    float* values = nullptr;  // registerCount float4 rows (float constants)
    uint32_t boolValue = 0;   // bool constants
};

struct ShaderConstantBinding {
    char name[kConstantNameSize] = {};
    int32_t firstRegister = 0;
    int32_t registerCount = 0;
    ShaderConstant* constant = nullptr;
    uint32_t reserved = 0;
};

class ShaderConstantTable {
public:
    ShaderConstantTable();
    ~ShaderConstantTable();
    ShaderConstantTable(const ShaderConstantTable&) = delete;
    ShaderConstantTable& operator=(const ShaderConstantTable&) = delete;

    // One float or bool constant of a program as its table gives it
    // (structure members flattened under "struct.member").
    struct Record {
        char name[kConstantNameSize] = {};
        int32_t registerSet = 0;
        int32_t rows = 0;
        int32_t columns = 0;
        int32_t elements = 0;
        int32_t firstRegister = 0;
        int32_t registerCount = 0;
    };
    // The records of a program, sorted by register set and register; false
    // when its table is malformed (a register outside the files, a sampler
    // stage above 15, a nameless constant).
    [[nodiscard]] static bool Collect(const ShaderCode& code, std::vector<Record>* records);

    // Registers the constants of a program (its collected records) and
    // appends its bindings (float bindings first). False when the table is
    // full.
    [[nodiscard]] bool AddShader(const std::vector<Record>& records,
                                 std::vector<ShaderConstantBinding>* bindings, int32_t* floatCount,
                                 int32_t* boolCount);
    ShaderConstant* Find(const char* name) const;

    // Sends the bindings' changed registers: float registers in runs of
    // adjacent registers, bools one by one.
    void Upload(const std::vector<ShaderConstantBinding>& bindings, int32_t floatCount, int32_t boolCount,
                RenderBackend* backend, ShaderStage stage);

    // Forgets what the backend holds (after it lost its registers).
    void InvalidateShadow();

    size_t size() const { return sorted_.size(); }

private:
    ShaderConstant* NewConstant();
    float* TakeRows(uint32_t count);

    static constexpr uint32_t kBlockSize = 256;
    static constexpr uint32_t kMaxBlocks = 32;
    static constexpr uint32_t kPoolRows = 256;
    static constexpr uint32_t kMaxPools = 32;

    std::unique_ptr<ShaderConstant[]> blocks_[kMaxBlocks];
    uint32_t blockCount_ = 0;
    uint32_t usedInBlock_ = kBlockSize;
    std::vector<ShaderConstant*> sorted_;

    float* pools_[kMaxPools] = {};
    uint32_t poolCount_ = 0;
    uint32_t rowsLeft_ = 0;

    struct FloatRecord {
        const ShaderConstant* constant = nullptr;
        int64_t changeCounter = -1;
        int32_t row = -1;
    };
    struct BoolRecord {
        const ShaderConstant* constant = nullptr;
        int64_t changeCounter = -1;
    };
    alignas(16) float shadow_[kFloatRegisterCount][4] = {};
    FloatRecord floatRecords_[kFloatRegisterCount];
    BoolRecord boolRecords_[kBoolRegisterCount];
};

class ShaderProgram : public DeviceResource {
public:
    int32_t float_binding_count() const { return floatBindingCount_; }
    int32_t bool_binding_count() const { return boolBindingCount_; }
    const std::vector<ShaderConstantBinding>& bindings() const { return bindings_; }
    const ShaderRef& backend_shader() const { return shader_; }

protected:
    explicit ShaderProgram(RenderDevice* device) : DeviceResource(device) {}
    // Makes the backend program of `code` (of this program's stage), adds
    // its constants to `table` and publishes the program. False, with nothing
    // made, for code without a source or with a malformed constant table;
    // false when the backend refuses the program or the table is full.
    [[nodiscard]] bool MakeAndPublish(const ShaderCode& code, ShaderConstantTable* table);
    int32_t floatBindingCount_ = 0;
    int32_t boolBindingCount_ = 0;
    std::vector<ShaderConstantBinding> bindings_;
    ShaderRef shader_;
    friend class RenderDevice;
};

class VertexShader final : public ShaderProgram {
public:
    ~VertexShader() override;

private:
    friend class RenderDevice;
    explicit VertexShader(RenderDevice* device) : ShaderProgram(device) {}
};

class PixelShader final : public ShaderProgram {
public:
    ~PixelShader() override;

private:
    friend class RenderDevice;
    explicit PixelShader(RenderDevice* device) : ShaderProgram(device) {}
};

}  // namespace bm
