/*
 * Builds vertex declarations and programs for the render device and keeps the constants that
 * programs share by name. Creating a program collects its constants into sorted records, has the
 * backend make the program, and binds each record to a ShaderConstant, new or existing, through
 * AddShader. The setters write into that constant and raise its change counter; Upload compares
 * the counters with what each register last received and sends the registers that differ. Float
 * bindings stand before bool bindings, an order that Collect sets and Upload relies on.
 */
#include "gfx/shaders.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gfx/render_device.h"
#include "platform/log.h"
#include "platform/strings.h"

namespace bm {
namespace {

struct TypeInfo {
    DeclType type;
    uint32_t size;
};
// Indexed directly by the type code of a vertex element, so the order of the entries must not
// change. The size also moves the running offset of a stream: code 8 maps to Unused but still
// takes 4 bytes.
constexpr TypeInfo kTypes[13] = {{DeclType::Unused, 0},    {DeclType::Float1, 4},  {DeclType::Float2, 8},
                                 {DeclType::Float3, 12},   {DeclType::Float4, 16}, {DeclType::Float16x2, 4},
                                 {DeclType::Float16x4, 8}, {DeclType::Dec3N, 4},   {DeclType::Unused, 4},
                                 {DeclType::Short2N, 4},   {DeclType::UByte4N, 4}, {DeclType::UByte4, 4},
                                 {DeclType::D3DColor, 4}};

// Turns the usage code of a vertex element into a usage and an index. Codes 2 and 3 are colours 0
// and 1, and codes 4 to 11 are texture coordinates 0 to 7, so code 6 gives TexCoord 2. For a code
// above 12 it returns false and leaves both outputs unset.
bool LookupUsage(uint32_t code, DeclUsage* usage, uint8_t* index) {
    if (code == 0) {
        *usage = DeclUsage::Position;
        *index = 0;
    } else if (code == 1) {
        *usage = DeclUsage::Normal;
        *index = 0;
    } else if (code == 2 || code == 3) {
        *usage = DeclUsage::Color;
        *index = static_cast<uint8_t>(code - 2);
    } else if (code >= 4 && code <= 11) {
        *usage = DeclUsage::TexCoord;
        *index = static_cast<uint8_t>(code - 4);
    } else if (code == 12) {
        *usage = DeclUsage::PositionT;
        *index = 0;
    } else {
        return false;
    }
    return true;
}

}  // namespace

// A result of 0 stands for an unknown code as well as for code 0, whose element takes no space.
uint32_t VertexTypeSize(uint32_t type) {
    return type < 13 ? kTypes[type].size : 0;
}

// ---------------------------------------------------------------------------
// Vertex declarations

VertexDeclaration::~VertexDeclaration() {
    // Taken before the backend object goes and held past Unpublish, so code that holds the same
    // lock does not meet a published declaration without its backend object.
    auto lock = LockRegistry();
    declaration_.reset();
    Unpublish();
}

// Converts the element list to the backend's form and works out each offset from the gaps and
// sizes before it. A null or empty list, an unknown type or usage code, or a refusal by the
// backend gives null.
VertexDeclaration* RenderDevice::CreateVertexDeclaration(const VertexElement* elements) {
    if (elements == nullptr) return nullptr;
    uint32_t count = 0;
    // The list has no length: a stream number above 15 ends it and must be present. The limit also
    // keeps the stream a valid index into the 16 running offsets.
    while (elements[count].stream <= 15)
        ++count;
    if (count == 0) return nullptr;

    std::vector<DeclElement> converted;
    converted.reserve(count);
    uint16_t offsets[16] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const VertexElement& e = elements[i];
        if (e.type >= 13) return nullptr;
        DeclElement d;
        if (!LookupUsage(e.usage, &d.usage, &d.usageIndex)) return nullptr;
        // Each stream has its own running offset; the gap is added before the element and its size
        // after. In one stream, a Float3 with gap 0 followed by a D3DColor with gap 4 get offsets
        // 0 and 16, and the next element starts from 20.
        offsets[e.stream] = static_cast<uint16_t>(offsets[e.stream] + e.gap);
        d.stream = static_cast<uint8_t>(e.stream);
        d.offset = offsets[e.stream];
        d.type = kTypes[e.type].type;
        converted.push_back(d);
        offsets[e.stream] = static_cast<uint16_t>(offsets[e.stream] + kTypes[e.type].size);
    }

    auto* declaration = new VertexDeclaration(this);
    declaration->declaration_ = backend_->CreateVertexDeclaration(converted.data(), count);
    if (!declaration->declaration_) {
        // When this drops the last reference, the destructor runs on a declaration that was not
        // published, so Unpublish has to accept that.
        RefCounted::Release(declaration);
        return nullptr;
    }
    // Stored before Publish, so whoever finds the declaration through the registry sees its
    // elements too.
    declaration->elements_ = std::move(converted);
    declaration->Publish();
    return declaration;
}

// ---------------------------------------------------------------------------
// Programs

VertexShader::~VertexShader() {
    auto lock = LockRegistry();
    shader_.reset();
    Unpublish();
}

PixelShader::~PixelShader() {
    auto lock = LockRegistry();
    shader_.reset();
    Unpublish();
}

// Checks the constants first, so a bad table costs no backend object, and publishes only once
// everything has succeeded. On false the caller releases the program. Constants that AddShader had
// already added stay in the shared table, where a later program with the same names finds them.
bool ShaderProgram::MakeAndPublish(const ShaderCode& code, ShaderConstantTable* table) {
    std::vector<ShaderConstantTable::Record> records;
    if (code.source == nullptr || !ShaderConstantTable::Collect(code, &records)) return false;
    RenderBackend* backend = device()->backend();
    shader_ = code.stage == ShaderStage::Vertex ? backend->CreateVertexShader(code)
                                                : backend->CreatePixelShader(code);
    if (!shader_ || !table->AddShader(records, &bindings_, &floatBindingCount_, &boolBindingCount_)) {
        return false;
    }
    Publish();
    return true;
}

// Vertex and pixel programs have separate constant tables, so the same name in both stages means
// two constants, each with its own setter. The stage check keeps a pixel program's names out of
// the vertex table.
VertexShader* RenderDevice::CreateVertexShader(const ShaderCode& code) {
    if (code.stage != ShaderStage::Vertex) return nullptr;
    auto* shader = new VertexShader(this);
    if (shader->MakeAndPublish(code, vertexConstants_.get())) return shader;
    RefCounted::Release(shader);
    return nullptr;
}

PixelShader* RenderDevice::CreatePixelShader(const ShaderCode& code) {
    if (code.stage != ShaderStage::Pixel) return nullptr;
    auto* shader = new PixelShader(this);
    if (shader->MakeAndPublish(code, pixelConstants_.get())) return shader;
    RefCounted::Release(shader);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Constant tables

namespace {

// For a matrix the count follows from its shape and the reported registerCount is ignored: an
// array of 3 matrices with 4 columns each, one register per column, takes 12 registers.
int32_t RegisterCountOf(const ShaderConstantDesc& desc) {
    switch (desc.constantClass) {
        case ConstantClass::MatrixRows:
            return static_cast<int32_t>(desc.rows * desc.elements);
        case ConstantClass::MatrixColumns:
            return static_cast<int32_t>(desc.columns * desc.elements);
        default:
            return static_cast<int32_t>(desc.registerCount);
    }
}

// Fills a record and tells whether its registers fit the register file. A structure member is
// named after its structure, so Pos in Light becomes Light.Pos, and the setters must use that
// name. Names have to fit the record's buffer: snprintf cuts longer ones, and a search for the
// full name then finds nothing.
bool MakeRecord(const ShaderConstantDesc& desc, const char* prefix, ShaderConstantTable::Record* record) {
    if (desc.name == nullptr) return false;
    if (prefix != nullptr) {
        std::snprintf(record->name, sizeof(record->name), "%s.%s", prefix, desc.name);
    } else {
        std::snprintf(record->name, sizeof(record->name), "%s", desc.name);
    }
    record->registerSet = desc.registerSet == ConstantRegisterSet::Bool ? 2 : 0;
    record->rows = static_cast<int32_t>(desc.rows);
    record->columns = static_cast<int32_t>(desc.columns);
    record->elements = static_cast<int32_t>(desc.elements);
    record->firstRegister = static_cast<int32_t>(desc.registerIndex);
    record->registerCount = RegisterCountOf(desc);
    const int32_t limit = record->registerSet == 2 ? static_cast<int32_t>(kBoolRegisterCount)
                                                   : static_cast<int32_t>(kFloatRegisterCount);
    // Upload indexes its per-register records with these numbers without a check of its own, so
    // the range has to be settled here. A float array at register 250 may have 6 registers, ending
    // exactly at 256, but not 7.
    return record->registerCount >= 1 && record->firstRegister >= 0 &&
           record->firstRegister + record->registerCount <= limit;
}

}  // namespace

// Flattens the table into records: a structure gives one record per member and none for itself,
// while a sampler is checked and gives none. On false the list may already hold some records, so
// the caller has to discard it.
bool ShaderConstantTable::Collect(const ShaderCode& code, std::vector<Record>* records) {
    if (code.constantCount != 0 && code.constants == nullptr) return false;
    for (uint32_t i = 0; i < code.constantCount; ++i) {
        const ShaderConstantDesc& desc = code.constants[i];
        if (desc.registerSet == ConstantRegisterSet::Sampler) {
            if (desc.name == nullptr || desc.registerIndex >= kSamplerStageCount) return false;
            continue;
        }
        if (desc.constantClass == ConstantClass::Struct) {
            if (desc.name == nullptr || (desc.memberCount != 0 && desc.members == nullptr)) return false;
            for (uint32_t m = 0; m < desc.memberCount; ++m) {
                Record record;
                if (!MakeRecord(desc.members[m], desc.name, &record)) return false;
                records->push_back(record);
            }
            continue;
        }
        Record record;
        if (!MakeRecord(desc, nullptr, &record)) return false;
        records->push_back(record);
    }
    // Puts the float records (set 0) before the bool ones (set 2), the split that Upload walks
    // with two counts. Rising register numbers let neighbouring constants join into one upload.
    std::stable_sort(records->begin(), records->end(), [](const Record& a, const Record& b) {
        if (a.registerSet != b.registerSet) return a.registerSet < b.registerSet;
        return a.firstRegister < b.firstRegister;
    });
    return true;
}

ShaderConstantTable::ShaderConstantTable() = default;

// The pools come from the aligned form of new in TakeRows and must go through the matching delete.
ShaderConstantTable::~ShaderConstantTable() {
    for (uint32_t i = 0; i < poolCount_; ++i)
        ::operator delete[](pools_[i], std::align_val_t(16));
}

// Hands out slots from blocks that stay where they are, so the pointers in bindings, in sorted_
// and with callers of Find remain valid as the table grows. Gives null once kMaxBlocks are full.
// The first call must find usedInBlock_ equal to kBlockSize, or the index blockCount_ - 1 would
// fall before the first block.
ShaderConstant* ShaderConstantTable::NewConstant() {
    if (usedInBlock_ == kBlockSize) {
        if (blockCount_ == kMaxBlocks) return nullptr;
        blocks_[blockCount_++] = std::make_unique<ShaderConstant[]>(kBlockSize);
        usedInBlock_ = 0;
    }
    return &blocks_[blockCount_ - 1][usedInBlock_++];
}

// Takes the rows, four floats each, in one piece from the newest pool, because a constant's values
// must be contiguous. If the rest of that pool is too short, a new one is opened and the rest
// stays unused: with 5 rows left, a request for 8 starts a new pool.
float* ShaderConstantTable::TakeRows(uint32_t count) {
    if (count > kPoolRows) return nullptr;
    if (rowsLeft_ < count) {
        if (poolCount_ == kMaxPools) return nullptr;
        auto* pool =
            static_cast<float*>(::operator new[](kPoolRows * 4 * sizeof(float), std::align_val_t(16)));
        // A constant that is uploaded before its first set therefore sends zeros.
        std::memset(pool, 0, kPoolRows * 4 * sizeof(float));
        pools_[poolCount_++] = pool;
        rowsLeft_ = kPoolRows;
    }
    float* rows = pools_[poolCount_ - 1] + (kPoolRows - rowsLeft_) * 4;
    rowsLeft_ -= count;
    return rows;
}

// A binary search, so sorted_ must stay in strcmp order, which the insertion in AddShader keeps.
// The match is exact and case-sensitive; a null or unknown name gives null.
ShaderConstant* ShaderConstantTable::Find(const char* name) const {
    if (name == nullptr) return nullptr;
    auto it =
        std::lower_bound(sorted_.begin(), sorted_.end(), name,
                         [](const ShaderConstant* c, const char* n) { return std::strcmp(c->name, n) < 0; });
    return it != sorted_.end() && std::strcmp((*it)->name, name) == 0 ? *it : nullptr;
}

// Binds each record to the constant of its name and makes the constant when the name is new.
// Programs that use one name share its value, so one set reaches them all, and the first program
// to declare it fixes its shape. The two counts are added to, so they must start at zero.
bool ShaderConstantTable::AddShader(const std::vector<Record>& records,
                                    std::vector<ShaderConstantBinding>* bindings, int32_t* floatCount,
                                    int32_t* boolCount) {
    for (const Record& record : records) {
        ShaderConstant* constant = Find(record.name);
        if (constant == nullptr) {
            constant = NewConstant();
            float* rows = nullptr;
            if (constant != nullptr && record.registerSet == 0) {
                rows = TakeRows(static_cast<uint32_t>(record.registerCount));
                // Undoing one step is enough, because the slot was the last one taken from the
                // newest block.
                if (rows == nullptr) --usedInBlock_;  // give the slot back
            }
            if (constant == nullptr || (record.registerSet == 0 && rows == nullptr)) {
                LogLine("ShaderConstantTable: no room for %s\n", record.name);
                return false;
            }
            std::memcpy(constant->name, record.name, sizeof(constant->name));
            constant->registerSet = record.registerSet;
            constant->rows = record.rows;
            constant->columns = record.columns;
            constant->elements = record.elements;
            constant->registerCount = record.registerCount;
            constant->changeCounter = 0;
            constant->values = rows;
            constant->boolValue = 0;
            auto at = std::lower_bound(
                sorted_.begin(), sorted_.end(), constant->name,
                [](const ShaderConstant* c, const char* n) { return std::strcmp(c->name, n) < 0; });
            if (sorted_.size() == sorted_.capacity()) {
                // Reserving moves the array and invalidates the iterator, so the place is carried
                // across as an index.
                const auto index = at - sorted_.begin();
                sorted_.reserve(sorted_.capacity() + 256);
                at = sorted_.begin() + index;
            }
            sorted_.insert(at, constant);
        } else if (constant->registerSet != record.registerSet) {
            // The same name in another register set: the program cannot share it.
            LogLine("ShaderConstantTable: %s declared with two register sets\n", record.name);
            // The program is still created, but without a binding Upload sends it nothing for this
            // name.
            continue;
        }
        ShaderConstantBinding binding;
        std::memcpy(binding.name, record.name, sizeof(binding.name));
        binding.firstRegister = record.firstRegister;
        binding.registerCount = record.registerCount;
        binding.constant = constant;
        bindings->push_back(binding);
        if (record.registerSet == 0) {
            ++*floatCount;
        } else {
            ++*boolCount;
        }
    }
    return true;
}

// Forgets what the registers last received, so the next Upload sends all the registers that its
// bindings cover, even where no constant has changed since.
void ShaderConstantTable::InvalidateShadow() {
    for (auto& record : floatRecords_)
        record = FloatRecord{};
    for (auto& record : boolRecords_)
        record = BoolRecord{};
}

// Sends the registers of one program that are out of date. The bindings must hold floatCount float
// entries followed by boolCount bool entries. The records belong to registers, not to programs, so
// after a change of program only registers whose constant, row or counter differs are sent again.
void ShaderConstantTable::Upload(const std::vector<ShaderConstantBinding>& bindings, int32_t floatCount,
                                 int32_t boolCount, RenderBackend* backend, ShaderStage stage) {
    const bool vertex = stage == ShaderStage::Vertex;
    // Neighbouring changed registers gather into a run that goes out in one call: changes in 4, 5,
    // 6 and 9 give one call for 3 registers from 4 and one for register 9. A start of -1 means no
    // run yet, which makes the first send do nothing.
    int32_t runStart = -1;
    uint32_t runCount = 0;
    auto send = [&]() {
        if (runStart < 0) return;
        const float* data = shadow_[runStart];
        if (vertex) {
            backend->SetVertexShaderConstantF(static_cast<uint32_t>(runStart), data, runCount);
        } else {
            backend->SetPixelShaderConstantF(static_cast<uint32_t>(runStart), data, runCount);
        }
    };
    for (int32_t i = 0; i < floatCount; ++i) {
        const ShaderConstantBinding& binding = bindings[static_cast<size_t>(i)];
        const ShaderConstant* constant = binding.constant;
        // A later program may declare more rows than the shared constant has.
        const int32_t rows = std::min(binding.registerCount, constant->registerCount);
        for (int32_t row = 0; row < rows; ++row) {
            const int32_t reg = binding.firstRegister + row;
            FloatRecord& record = floatRecords_[reg];
            // The row belongs to the test because programs may place the same constant at
            // different registers. If a matrix starts at register 4 in one program and at 5 in the
            // next, register 5 goes from row 1 to row 0 although the counter has not moved.
            if (record.constant == constant && record.changeCounter == constant->changeCounter &&
                record.row == row) {
                continue;
            }
            record.constant = constant;
            record.changeCounter = constant->changeCounter;
            record.row = row;
            // Copied into the shadow so that a run is one contiguous block, even when its rows
            // come from constants stored far apart.
            std::memcpy(shadow_[reg], constant->values + row * 4, 4 * sizeof(float));
            if (runStart >= 0 && reg == runStart + static_cast<int32_t>(runCount)) {
                ++runCount;
            } else {
                send();
                runStart = reg;
                runCount = 1;
            }
        }
    }
    // The last run is still pending when the loop ends.
    send();
    for (int32_t i = floatCount; i < floatCount + boolCount; ++i) {
        const ShaderConstantBinding& binding = bindings[static_cast<size_t>(i)];
        const ShaderConstant* constant = binding.constant;
        // A bool constant holds a single value, so only the first register of its binding is
        // written.
        BoolRecord& record = boolRecords_[binding.firstRegister];
        if (record.constant == constant && record.changeCounter == constant->changeCounter) continue;
        record.constant = constant;
        record.changeCounter = constant->changeCounter;
        const uint32_t value = constant->boolValue;
        if (vertex) {
            backend->SetVertexShaderConstantB(static_cast<uint32_t>(binding.firstRegister), &value, 1);
        } else {
            backend->SetPixelShaderConstantB(static_cast<uint32_t>(binding.firstRegister), &value, 1);
        }
    }
}

// ---------------------------------------------------------------------------
// Setting values

namespace {

// Stores the rows and raises the counter that Upload compares. The stage is marked as changed even
// when the write is then refused, as for a bool constant, null rows or more rows than the constant
// has. Fewer rows are allowed and replace the first ones, but the counter covers the whole
// constant: writing 1 row of 4 makes all 4 go out again.
void SetFloatRows(RenderDevice* device, ShaderConstant* constant, const float* rows, uint32_t rowCount,
                  ShaderStage stage) {
    if (device == nullptr || constant == nullptr) return;
    device->MarkConstantsChanged(stage);
    if (constant->registerSet != 0 || rows == nullptr) return;
    if (rowCount > static_cast<uint32_t>(constant->registerCount)) return;
    std::memcpy(constant->values, rows, rowCount * 4 * sizeof(float));
    ++constant->changeCounter;
}

}  // namespace

void SetVertexShaderConstant(RenderDevice* device, const char* name, const float* rows, uint32_t rowCount) {
    // Needed although SetFloatRows tests the device too, because the lookup below uses the device
    // before that call starts. An unknown name is ignored without a message.
    if (device == nullptr) return;
    SetFloatRows(device, device->vertex_constants()->Find(name), rows, rowCount, ShaderStage::Vertex);
}

void SetPixelShaderConstant(RenderDevice* device, const char* name, const float* rows, uint32_t rowCount) {
    if (device == nullptr) return;
    SetFloatRows(device, device->pixel_constants()->Find(name), rows, rowCount, ShaderStage::Pixel);
}

// Saves the search by name. The constant must come from the vertex table of the same device, since
// only the vertex stage is marked as changed here.
void SetVertexShaderConstantEntry(RenderDevice* device, ShaderConstant* constant, const float* rows,
                                  uint32_t rowCount) {
    SetFloatRows(device, constant, rows, rowCount, ShaderStage::Vertex);
}

void SetPixelShaderConstantEntry(RenderDevice* device, ShaderConstant* constant, const float* rows,
                                 uint32_t rowCount) {
    SetFloatRows(device, constant, rows, rowCount, ShaderStage::Pixel);
}

void SetPixelShaderBoolConstant(RenderDevice* device, const char* name, uint32_t value) {
    if (device == nullptr) return;
    ShaderConstant* constant = device->pixel_constants()->Find(name);
    if (constant == nullptr) return;
    device->MarkConstantsChanged(ShaderStage::Pixel);
    if (constant->registerSet != 2) return;
    // Unlike the float setters, this one compares first, so setting the same value again leaves
    // the counter alone and the register is not sent again.
    if (constant->boolValue != value) {
        constant->boolValue = value;
        ++constant->changeCounter;
    }
}

// Searches the current device's table and gives null without a device. The result can be kept and
// passed to SetVertexShaderConstantEntry for as long as that table exists.
ShaderConstant* FindVertexShaderConstant(const char* name) {
    return CurrentRenderDevice != nullptr ? CurrentRenderDevice->vertex_constants()->Find(name) : nullptr;
}

ShaderConstant* FindPixelShaderConstant(const char* name) {
    return CurrentRenderDevice != nullptr ? CurrentRenderDevice->pixel_constants()->Find(name) : nullptr;
}

}  // namespace bm
