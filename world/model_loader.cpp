/*
 * Turns a model file into a filled slot of the model table. LoadMoxFile parses the file first,
 * takes a slot, moves the parsed data into a new model and then runs the helpers on it in a fixed
 * order: vertex changes come before the device buffers are made, and the material file is read
 * before the steps that look at classes or texture names. The settings come from
 * Models.LoadOptions and a few other fields of the global Models table, where the chosen colour
 * set is also stored. Failure returns -1; a slot already taken goes back through FreeModel.
 */
#include "world/model_loader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "platform/byte_source.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/math3d.h"
#include "platform/strings.h"
#include "world/glass_panes.h"
#include "world/material_binding.h"
#include "world/model_pose.h"
#include "world/model_table.h"
#include "world/mox_file.h"

namespace bm {
namespace {

constexpr float kIdentity4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr float kIdentity3[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
constexpr float kFullTurn = 6.2831855f;

// Smallest squared distance from the axis that the wheel fitting starts
// from.
constexpr float kNoInnerRadius = 100000.0f;

// The first empty slot below the used-slot count, else the next one; -1
// when the table is full.
int32_t TakeSlot() {
    for (int32_t slot = 0; slot < Models.UsedSlots; ++slot)
        if (Models.ModelTable[slot] == nullptr) return slot;
    if (Models.UsedSlots >= kModelSlotCount) return -1;
    return Models.UsedSlots++;
}

std::string_view FileName(std::string_view path) {
    const size_t separator = path.find_last_of("\\/");
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

// Serves a file without nodes: one node that owns every part, so the steps that walk nodes reach
// the part vertices there too.
ModelNode RootNode(int32_t partCount) {
    ModelNode root;
    std::memcpy(root.name, "Root", 5);
    std::memcpy(root.local, kIdentity4, sizeof kIdentity4);
    root.firstPart = 0;
    root.partCount = static_cast<int16_t>(partCount);
    for (int axis = 0; axis < 3; ++axis) {
        root.rotationRange[axis * 2] = 0.0f;
        root.rotationRange[axis * 2 + 1] = kFullTurn;
    }
    return root;
}

// Each node's dummy list in file order; dummies that name no node (any
// number outside the nodes) get link -1.
void LinkDummies(Model& model) {
    const auto nodeCount = static_cast<int32_t>(model.nodes.size());
    // On entry link holds a node number, afterwards the next dummy of the same node, so this must
    // run only once per model. Walking from the last dummy and putting each at the head keeps file
    // order: with dummies 0, 1, 2 on nodes 0, 1, 0, node 0 gets 2 first, then 0 in front of it,
    // giving 0, 2.
    for (size_t i = model.dummies.size(); i-- > 0;) {
        DummyNode& dummy = model.dummies[i];
        const int32_t node = dummy.link;
        if (node < 0 || node >= nodeCount) {
            dummy.link = -1;
            continue;
        }
        ModelNode& owner = model.nodes[static_cast<size_t>(node)];
        dummy.link = owner.firstDummy;
        owner.firstDummy = static_cast<int16_t>(i);
    }
}

// Colour bits of the traffic-light dummies of "amp_" models.
void MarkTrafficLights(Model& model) {
    for (DummyNode& dummy : model.dummies) {
        if (dummy.kind != kDummyKindTrafficLight) continue;
        const uint32_t red = (dummy.colour >> 16) & 0xFF;
        const uint32_t green = (dummy.colour >> 8) & 0xFF;
        const uint32_t blue = dummy.colour & 0xFF;
        // 0xA0 splits dark from bright in each channel. Bright blue gives no bit, so 0xFFFF00 is
        // yellow but white stays unmarked, as does a colour dark in all three.
        if (blue >= 0xA0) continue;
        if (red < 0xA0 && green >= 0xA0) {
            dummy.value |= kDummyGreen;
        } else if (red >= 0xA0 && green < 0xA0) {
            dummy.value |= kDummyRed;
        } else if (red >= 0xA0 && green >= 0xA0) {
            dummy.value |= kDummyYellow;
        }
    }
}

template <typename Fn>
void ForEachPartVertex(Model& model, const ModelPart& part, Fn&& fn) {
    // lastVertex is included. Callers that change the vertices rely on part ranges that do not
    // overlap, since a shared vertex would be changed once per part.
    for (int32_t v = part.firstVertex; v <= part.lastVertex; ++v)
        fn(model.vertices[static_cast<size_t>(v)]);
}

template <typename Fn>
void ForEachNodeVertex(Model& model, const ModelNode& node, Fn&& fn) {
    for (int32_t p = 0; p < node.partCount; ++p)
        ForEachPartVertex(model, model.parts[static_cast<size_t>(node.firstPart + p)], fn);
}

void TransformPoint(const float m[16], float p[3]) {
    const float x = p[0], y = p[1], z = p[2];
    p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}

void TransformDirection(const float m[16], float d[3]) {
    const float x = d[0], y = d[1], z = d[2];
    d[0] = x * m[0] + y * m[4] + z * m[8];
    d[1] = x * m[1] + y * m[5] + z * m[9];
    d[2] = x * m[2] + y * m[6] + z * m[10];
}

void InitMaterials(Model& model, const std::vector<int32_t>& ids, const char* texturesFolder) {
    model.materials.resize(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        model.materials[i].id = ids[i];
        if (texturesFolder != nullptr) model.materials[i].texturesFolder = texturesFolder;
    }
}

bool IsClass04(const Material& material) {
    return material.materialClass() == 0 || material.materialClass() == 4;
}

void CountPartClasses(Model& model) {
    for (const ModelPart& part : model.parts) {
        if (IsClass04(model.materials[static_cast<size_t>(part.materialIndex)])) {
            ++model.class04Parts;
        } else {
            ++model.otherClassParts;
        }
    }
}

// The vinyl replaces the first texture of the first paintable material, and
// of every material that names the same texture.
void ApplyVinyl(Model& model) {
    const ModelLoadOptions& options = Models.LoadOptions;
    if (options.VinylNumber <= 0) return;
    const auto carrier = std::find_if(model.materials.begin(), model.materials.end(), [](const Material& m) {
        return (m.MatClass[3] & kMatClassPaintVinyl) != 0;
    });
    if (carrier == model.materials.end() || !carrier->textured()) return;
    // A copy, not a reference: the loop below overwrites the carrier's own name, and later
    // materials must still be compared with the old one.
    const std::string old = carrier->texNames[0];
    // Wants a dot before a three-character extension and at least one character before it, as in
    // "a.tga".
    if (old.size() < 5 || old[old.size() - 4] != '.') return;
    // The prefix picks the folder the binding loads from: a vinyl "Stripe" becomes "|Stripe.TGA"
    // with a vehicle texture folder, else "~Vinyls\Stripe.TGA".
    const std::string vinyl = options.VehicleTextureFolder.empty() ? "~Vinyls\\" + options.VinylName + ".TGA"
                                                                   : "|" + options.VinylName + ".TGA";
    for (Material& m : model.materials)
        if (EqualsNoCase(m.texNames[0], old)) m.texNames[0] = vinyl;
}

void ApplyTextureTransform(Model& model) {
    for (const ModelPart& part : model.parts) {
        Material& m = model.materials[static_cast<size_t>(part.materialIndex)];
        // A scale of 0 is the default of a material without TexScale and means 1; used as it is,
        // it would collapse the coordinates onto the offset.
        if (m.texScale[0] == 0.0f) m.texScale[0] = 1.0f;
        if (m.texScale[1] == 0.0f) m.texScale[1] = 1.0f;
        const float sx = m.texScale[0], sy = m.texScale[1];
        const float ou = m.texOffset[0], ov = m.texOffset[1];
        const float c = std::cos(m.texAngle), s = std::sin(m.texAngle);
        ForEachPartVertex(model, part, [&](MoxVertex& v) {
            const float u = v.uv[0], w = v.uv[1];
            // Rotate, then scale, then shift: with angle 0, scale 2 and offset 0.5, a u of 0.25
            // becomes 1.0.
            v.uv[0] = sx * (c * u + s * w) + ou;
            v.uv[1] = sy * (c * w - s * u) + ov;
        });
    }
}

bool CreateBuffers(Model& model, bool keepRestCopy) {
    RenderDevice* device = CurrentRenderDevice;
    if (device == nullptr) return false;
    model.vertexDataSize = static_cast<uint32_t>(model.vertices.size() * sizeof(MoxVertex));
    model.vertexBuffer =
        device->CreateVertexBuffer(ResourceUsage::Managed, model.vertices.data(), model.vertexDataSize);
    if (model.vertexBuffer == nullptr) return false;
    if (model.index32) {
        model.indexBuffer =
            device->CreateIndexBuffer(true, ResourceUsage::Managed, model.indices.data(),
                                      static_cast<uint32_t>(model.indices.size() * sizeof(uint32_t)));
    } else {
        // The indices are held as 32-bit values, so a 16-bit buffer is filled from a temporary
        // narrowed copy.
        std::vector<uint16_t> narrow(model.indices.begin(), model.indices.end());
        model.indexBuffer =
            device->CreateIndexBuffer(false, ResourceUsage::Managed, narrow.data(),
                                      static_cast<uint32_t>(narrow.size() * sizeof(uint16_t)));
    }
    if (model.indexBuffer == nullptr) return false;
    if (keepRestCopy) {
        model.restCopy.resize(model.vertices.size());
        for (size_t i = 0; i < model.vertices.size(); ++i) {
            std::memcpy(model.restCopy[i].position, model.vertices[i].position, sizeof(float) * 3);
            std::memcpy(model.restCopy[i].normal, model.vertices[i].normal, sizeof(float) * 3);
        }
    }
    return true;
}

void ComputeModelRadius(Model& model) {
    // Needs the radii of ComputeNodeBounds and at least one node. The other nodes add the length
    // of their local translation: (3, 4, 0) with radius 2 gives 5 + 2 = 7.
    float radius = model.nodes[0].radius;
    for (size_t i = 1; i < model.nodes.size(); ++i) {
        const float* t = model.nodes[i].local + 12;
        radius = std::max(radius, std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]) + model.nodes[i].radius);
    }
    model.radius = radius;
}

// One morph shape: the vertex records of "%s_%i.MOX" when its header matches
// the base model's counts.
void LoadMorphShape(Model& model, const MoxHeader& base, const char* path, int index) {
    std::vector<MoxVertex> vertices;
    {
        FileSource source(StrFormat("%s_%i.MOX", path, index));
        if (!source.IsOpen()) return;
        MoxHeader header;
        // The header is read first, and a failure there skips the other tests. The product is
        // taken in 64 bits so that a huge vertex count cannot wrap, and it must fit in the rest of
        // the file before memory is sized by it.
        const bool matches =
            ReadMoxHeader(source, &header) == MoxError::None && header.vertexCount == base.vertexCount &&
            header.triangleCount == base.triangleCount && header.partCount == base.partCount &&
            header.materialCount == base.materialCount &&
            uint64_t{header.vertexCount} * kMoxVertexSize <= source.Remaining();
        if (matches) {
            vertices.resize(header.vertexCount);
            if (!source.ReadExact(vertices.data(), uint64_t{header.vertexCount} * kMoxVertexSize))
                vertices.clear();
        }
    }
    if (vertices.empty()) return;
    // Shape 1 is the base file itself, so shapes 2 and 3 go to entries 0 and 1.
    std::vector<RestVertex>& shape = model.morphVertices[index - 2];
    shape.resize(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i) {
        std::memcpy(shape[i].position, vertices[i].position, sizeof(float) * 3);
        std::memcpy(shape[i].normal, vertices[i].normal, sizeof(float) * 3);
    }
    model.morphBuffers[index - 2] = CurrentRenderDevice->CreateVertexBuffer(
        ResourceUsage::Managed, shape.data(), static_cast<uint32_t>(shape.size() * sizeof(RestVertex)));
    if (model.morphBuffers[index - 2] == nullptr) shape.clear();
}

// The box of every part vertex of every node in its posed place.
void ComputeRestBounds(Model& model) {
    // One flag for the whole model, so the box grows over all nodes. The world matrices of the
    // nodes must be set by posing before; a model without part vertices keeps the bounds it had.
    bool first = true;
    for (const ModelNode& node : model.nodes) {
        ForEachNodeVertex(model, node, [&](const MoxVertex& v) {
            float p[3] = {v.position[0], v.position[1], v.position[2]};
            TransformPoint(node.world, p);
            for (int a = 0; a < 3; ++a) {
                if (first) {
                    model.bounds[a] = model.bounds[a + 3] = p[a];
                } else {
                    model.bounds[a] = std::min(model.bounds[a], p[a]);
                    model.bounds[a + 3] = std::max(model.bounds[a + 3], p[a]);
                }
            }
            first = false;
        });
    }
}

void SetNodeClassFlags(Model& model) {
    for (ModelNode& node : model.nodes) {
        node.classFlags = 0;
        for (int32_t p = 0; p < node.partCount; ++p) {
            const ModelPart& part = model.parts[static_cast<size_t>(node.firstPart + p)];
            node.classFlags |= IsClass04(model.materials[static_cast<size_t>(part.materialIndex)])
                                   ? kNodeHasClass04
                                   : kNodeHasOtherClass;
        }
    }
}

bool IsTyreMaterial(const Material& m) {
    return m.textured() &&
           (EqualsNoCase(m.texNames[0], "reifen_seite1.tga") || EqualsNoCase(m.texNames[0], "profiel01.tga"));
}

}  // namespace

// Bakes the matrix of each top-level node into its vertices and hands it down to its direct
// children, so nothing moves in the model. Deeper nodes need no change, being relative to their
// parent: a top node shifted by 10 with a child at 2 ends at 0, its vertices moved by 10 and the
// child at 12. Must run before the bounds are computed and the buffers made.
void FlattenTopNodes(Model& model) {
    const auto count = static_cast<int32_t>(model.nodes.size());
    // The top level: node 0 and its sibling chain (the file check made sure
    // no node comes twice).
    for (int32_t n = 0; n >= 0 && n < count; n = model.nodes[static_cast<size_t>(n)].nextSibling) {
        ModelNode& node = model.nodes[static_cast<size_t>(n)];
        float local[16];
        std::memcpy(local, node.local, sizeof local);
        ForEachNodeVertex(model, node, [&](MoxVertex& v) {
            TransformPoint(local, v.position);
            TransformDirection(local, v.normal);
        });
        for (int32_t c = node.firstChild; c > 0 && c < count;
             c = model.nodes[static_cast<size_t>(c)].nextSibling) {
            ModelNode& child = model.nodes[static_cast<size_t>(c)];
            MultiplyMatrix4(local, child.local, child.local);  // the child's matrix first
        }
        std::memcpy(node.local, kIdentity4, sizeof kIdentity4);
    }
}

void ComputeNodeBounds(Model& model) {
    for (ModelNode& node : model.nodes) {
        bool first = true;
        float largest = 0.0f;
        // A node without vertices keeps this zero box and gets radius 0.
        std::fill(std::begin(node.bounds), std::end(node.bounds), 0.0f);
        ForEachNodeVertex(model, node, [&](const MoxVertex& v) {
            const float* p = v.position;
            for (int a = 0; a < 3; ++a) {
                if (first) {
                    node.bounds[a] = node.bounds[a + 3] = p[a];
                } else {
                    node.bounds[a] = std::min(node.bounds[a], p[a]);
                    node.bounds[a + 3] = std::max(node.bounds[a + 3], p[a]);
                }
            }
            first = false;
            largest = std::max(largest, p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        });
        // The radius is measured from the node's origin, not from the middle of its box: a
        // farthest vertex at (3, 4, 0) gives 5.
        node.radius = std::sqrt(largest);
    }
}

// Fits a wheel to a given width, rim radius and tyre radius in two passes: tyre parts are measured
// first, then the vertices of all parts are scaled, so the measures come from unchanged positions.
// The wheel axis is x, and radii are distances in the y-z plane. The inner radius is kept per side
// of x = 0 because the two sides may differ.
void FitWheel(Model& model, const WheelSize& size) {
    std::vector<uint8_t> tyre(model.parts.size(), 0);
    float maxX = 0.0f, minX = 0.0f, outerSq = 0.0f;
    float innerSq[2] = {kNoInnerRadius, kNoInnerRadius};  // [0] x >= 0, [1] x < 0
    for (size_t p = 0; p < model.parts.size(); ++p) {
        const ModelPart& part = model.parts[p];
        if (!IsTyreMaterial(model.materials[static_cast<size_t>(part.materialIndex)])) continue;
        tyre[p] = 1;
        ForEachPartVertex(model, part, [&](const MoxVertex& v) {
            const float x = v.position[0];
            const float r2 = v.position[1] * v.position[1] + v.position[2] * v.position[2];
            maxX = std::max(maxX, x);
            minX = std::min(minX, x);
            outerSq = std::max(outerSq, r2);
            float& inner = innerSq[x >= 0.0f ? 0 : 1];
            inner = std::min(inner, r2);
        });
    }
    const float width = maxX - minX;
    const float outer = std::sqrt(outerSq);
    const float inner[2] = {std::sqrt(innerSq[0]), std::sqrt(innerSq[1])};
    // Written as a negation so that NaN measures also leave the model unchanged, as does a model
    // without a tyre part, whose width is 0.
    if (!(width > 0.0f && outer > 0.0f && inner[0] > 0.0f && inner[1] > 0.0f)) return;

    const float xScale = size.width / width;
    const float rim = size.rimRadius;
    for (size_t p = 0; p < model.parts.size(); ++p) {
        ForEachPartVertex(model, model.parts[p], [&](MoxVertex& v) {
            v.position[0] *= xScale;
            const float in = inner[v.position[0] >= 0.0f ? 0 : 1];
            float scale = rim / in;
            // A tyre spans the rim radius to the tyre radius; one without
            // depth (outer not beyond inner) is scaled like the rim, and a
            // vertex on the axis stays there.
            if (tyre[p] != 0 && outer > in) {
                const float r = std::sqrt(v.position[1] * v.position[1] + v.position[2] * v.position[2]);
                if (r <= 0.0f) return;
                // Maps the inner radius to the rim and the outer radius to the tyre linearly. With
                // in 0.25, outer 0.5, rim 0.3 and tyreRadius 0.7, a vertex at 0.375 lies halfway:
                // target 0.3 + 0.4 * 0.5 = 0.5, scale 0.5 / 0.375 = 1.33.
                const float target = rim + (size.tyreRadius - rim) * (r - in) / (outer - in);
                scale = target / r;
            }
            v.position[1] *= scale;
            v.position[2] *= scale;
        });
    }
}

int32_t LoadMoxFile(const char* path, const char* texturesFolder, bool keepRestCopy,
                    VehicleTextureProvider* provider, const WheelSize* wheelSize) {
    if (path == nullptr) return -1;
    // For morph shapes the path comes without number and extension: "head" loads "head_1.MOX" as
    // the base model.
    const std::string filePath = Models.LoadOptions.MorphShapes ? StrFormat("%s_%i.MOX", path, 1) : path;
    MoxFileData data;
    MoxError error = MoxError::None;
    {
        FileSource source(filePath);
        if (!source.IsOpen()) return -1;
        error = ReadMoxFile(source, &data);
    }
    if (error != MoxError::None) {
        LogLine("LoadMoxFile: %s: %s\n", filePath.c_str(), MoxErrorName(error));
        return -1;
    }

    const int32_t slot = TakeSlot();
    if (slot < 0) return -1;
    auto* model = new Model;
    // The model goes into the table before the later steps, since BindMaterialTextures and
    // PoseModel work with it by its slot.
    Models.ModelTable[slot] = model;
    Models.AltModelTable[slot] = nullptr;

    model->index32 = data.index32;
    model->vertices = std::move(data.vertices);
    model->indices = std::move(data.indices);
    model->parts = std::move(data.parts);
    model->vertexCount = static_cast<int32_t>(model->vertices.size());
    model->triangleCount = static_cast<int32_t>(model->indices.size() / 3);
    model->partCount = static_cast<int32_t>(model->parts.size());
    InitMaterials(*model, data.materialIds, texturesFolder);
    model->materialCount = static_cast<int32_t>(model->materials.size());
    if (data.nodes.empty()) {
        model->nodes.push_back(RootNode(model->partCount));
    } else {
        model->nodes = std::move(data.nodes);
    }
    model->nodeCount = static_cast<int32_t>(model->nodes.size());
    model->dummies = std::move(data.dummies);
    model->dummyCount = static_cast<int32_t>(model->dummies.size());
    LinkDummies(*model);
    if (FileName(filePath).size() >= 4 && EqualsNoCase(FileName(filePath).substr(0, 4), "amp_"))
        MarkTrafficLights(*model);

    if (Models.BakeTopNodes) FlattenTopNodes(*model);
    ComputeNodeBounds(*model);
    model->drawStateCache = -1;

    const ModelLoadOptions& options = Models.LoadOptions;
    // Must come before the next three calls: classes, the vinyl carrier and the texture names all
    // come from this file.
    Models.ChosenColourSet =
        ReadMaterials(filePath, model->materials, options.ColourSet, options.RandomColourSet);
    CountPartClasses(*model);
    // Done before the binding, so that the slots take the vinyl and not the texture it replaces.
    ApplyVinyl(*model);
    BindMaterialTextures(*model, slot, provider, Models.ShareSearch);
    // The wheel fit and the texture transform are the last vertex changes and must precede
    // CreateBuffers, which uploads the vertices.
    if (wheelSize != nullptr) FitWheel(*model, *wheelSize);
    ApplyTextureTransform(*model);

    if (!CreateBuffers(*model, keepRestCopy)) {
        LogLine("LoadMoxFile: %s: no device buffers\n", filePath.c_str());
        // The model already sits in the slot and may hold textures, so it is freed through the
        // table; the pointer must not be used afterwards.
        FreeModel(slot, false);
        return -1;
    }
    ComputeModelRadius(*model);
    BuildGlassPanes(*model, Config.ParticleDetail);
    if (options.MorphShapes) {
        LoadMorphShape(*model, data.header, path, 2);
        LoadMorphShape(*model, data.header, path, 3);
        // Morphing needs both extra shapes; one missing or mismatched file turns it off, but the
        // load still succeeds.
        model->morphLoaded = model->morphBuffers[0] != nullptr && model->morphBuffers[1] != nullptr;
    }

    // Sets the world matrices of the nodes at rest, which ComputeRestBounds reads.
    PoseModel(kIdentity3, slot, 1.0f, 0.0f, 0.0f, 0.0f, nullptr, false);
    ComputeRestBounds(*model);
    SetNodeClassFlags(*model);
    Models.ModelCollisionShapes[slot] = nullptr;
    return slot;
}

}  // namespace bm
