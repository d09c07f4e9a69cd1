/*
 * Keeps loaded models in a fixed table of slots, from load to release, and changes their paint,
 * dirt and collision links while they live there. Both load functions go through LoadMoxFile; a
 * main model stays in the slot it got, while an alternative is moved beside its main model and is
 * freed with it. Callers hold slot numbers, and the public functions look them up with ModelAt, so
 * a negative, too large or empty slot does nothing. All state is in the shared Models object,
 * without a lock.
 */
#include "world/model_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gfx/buffers.h"
#include "gfx/render_device.h"
#include "gfx/texture_loader.h"
#include "physics/collision_file.h"
#include "physics/collision_shape.h"
#include "render/std_textures.h"
#include "world/obj_values.h"

namespace bm {

ModelState Models;

namespace {

// Releases everything a model holds and deletes it.
void ReleaseModel(Model* model) {
    if (model == nullptr) return;
    // Must come before the delete, so that the index keeps no entry for a model that is gone.
    Models.ShareIndex.RemoveModel(model);
    for (Material& material : model->materials)
        ReleaseMaterialTextures(material);
    ReleaseLoadedTexture(model->dirtTexture);
    ReleaseLoadedTexture(model->scratchTexture);
    ReleaseAndClear(model->vertexBuffer);
    ReleaseAndClear(model->dirtBuffer);
    ReleaseAndClear(model->morphBuffers[0]);
    ReleaseAndClear(model->morphBuffers[1]);
    ReleaseAndClear(model->indexBuffer);
    delete model;
}

bool InTable(int32_t slot) {
    return slot >= 0 && slot < kModelSlotCount;
}

class TableSlots final : public ModelSlotTable {
public:
    bool HasModel(int32_t index) const override { return ModelAt(index) != nullptr; }
};
const TableSlots g_tableSlots;

// Nulls both pointers after the release, so a later ReleaseModel or second attach cannot drop the
// same reference twice.
void ReleaseDirt(Model& model) {
    ReleaseLoadedTexture(model.dirtTexture);
    ReleaseLoadedTexture(model.scratchTexture);
    model.dirtTexture = nullptr;
    model.scratchTexture = nullptr;
}

}  // namespace

const ModelSlotTable& LoadedModelSlots() {
    return g_tableSlots;
}

Model* ModelAt(int32_t slot) {
    return InTable(slot) ? Models.ModelTable[slot] : nullptr;
}

int32_t LoadModel(const char* path, const char* texturesFolder, bool keepRestCopy,
                  VehicleTextureProvider* provider, const WheelSize* wheelSize) {
    Models.MirrorMaterialIndex = -1;
    const int32_t slot = LoadMoxFile(path, texturesFolder, keepRestCopy, provider, wheelSize);
    // A failed load gives -1, for which ModelAt returns null, so no value is looked up or shared
    // out.
    if (Model* model = ModelAt(slot)) {
        model->objValue = GetObjValue(path);
        DistributeObjValue(*model);
    }
    // The options hold for one load: they go back to their defaults even when it failed, so
    // callers set them before each call.
    ModelLoadOptions& options = Models.LoadOptions;
    options.ColourSet = 0;
    options.RandomColourSet = false;
    options.VinylNumber = 0;
    options.MorphShapes = false;
    return slot;
}

void LoadAltModel(int32_t mainSlot, const char* path, const char* texturesFolder,
                  VehicleTextureProvider* provider) {
    // An alternative lives and dies with its main model: an empty slot gets
    // none (nothing would ever free it).
    Model* main = ModelAt(mainSlot);
    if (main == nullptr) return;
    // The old alternative goes before the new one is read, so a failed load leaves the slot with
    // no alternative.
    if (Model* old = Models.AltModelTable[mainSlot]) {
        Models.AltModelTable[mainSlot] = nullptr;
        ReleaseModel(old);
    }
    // The loader can only fill a slot of the main table, so the alternative borrows one. The count
    // is put back afterwards, and a full table makes the load fail.
    const int32_t usedSlots = Models.UsedSlots;
    const int32_t slot = LoadMoxFile(path, texturesFolder, false, provider, nullptr);
    if (slot < 0) return;
    Model* alternative = Models.ModelTable[slot];
    Models.ModelTable[slot] = nullptr;
    Models.UsedSlots = usedSlots;
    Models.AltModelTable[mainSlot] = alternative;
    // The borrowed slot is free again and may get another model, so the index entries must move to
    // the main slot.
    Models.ShareIndex.MoveModel(alternative, mainSlot, true);
    // The value comes from the main model, not from this path, so both share out the same total
    // over their own nodes.
    alternative->objValue = main->objValue;
    DistributeObjValue(*alternative);
}

void FreeModel(int32_t slot, bool deleteShapes) {
    if (ModelAt(slot) == nullptr) return;
    ReleaseModel(Models.ModelTable[slot]);
    Models.ModelTable[slot] = nullptr;
    if (Model* alternative = Models.AltModelTable[slot]) {
        Models.AltModelTable[slot] = nullptr;
        ReleaseModel(alternative);
    }
    // The link is cleared either way; with deleteShapes false the shapes live on and whoever else
    // holds them must delete them.
    if (CollisionShape* shapes = Models.ModelCollisionShapes[slot]) {
        if (deleteShapes) delete shapes;
        Models.ModelCollisionShapes[slot] = nullptr;
    }
    // Only empty slots at the end lower the count. With slots 0 to 2 in use, freeing 1 leaves it
    // at 3; freeing 2 then drops it to 1.
    while (Models.UsedSlots > 0 && Models.ModelTable[Models.UsedSlots - 1] == nullptr)
        --Models.UsedSlots;
}

void ApplyPaintColour(int32_t slot, uint32_t colour, bool metallic) {
    Model* model = ModelAt(slot);
    if (model == nullptr) return;
    uint32_t diffuse = 0;
    uint32_t specular2 = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const float c = static_cast<float>((colour >> shift) & 0xFF) / 255.0f;
        // Gamma of 1/2.2, then scaled and cut to a whole number: channel 128 gives about 0.731, so
        // 111 for plain paint, or 55 diffuse and 111 specular for metallic.
        const float g = std::pow(c, 0.45454544f);
        if (metallic) {
            diffuse |= std::min(static_cast<uint32_t>(g * 76.5f), 255u) << shift;
            specular2 |= std::min(static_cast<uint32_t>(g * 153.0f + 0.1f), 255u) << shift;
        } else {
            diffuse |= std::min(static_cast<uint32_t>(g * 153.0f), 255u) << shift;
        }
    }
    for (Material& material : model->materials) {
        if ((material.MatClass[3] & (kMatClassPaintVinyl | kMatClassPaint)) == 0) continue;
        material.Diffuse = diffuse;
        // Zero for plain paint, which clears what an earlier metallic colour left.
        material.Specular2 = specular2;
        if (metallic) material.specProps[2] = 41;
    }
}

void AttachDirtTextures(int32_t slot, const char* vehicleFolder, VehicleTextureProvider* provider) {
    Model* model = ModelAt(slot);
    if (model == nullptr) return;
    model->dirtLevel = 0.0f;
    model->scorch = 0.0f;
    // A second call replaces what the first attached.
    ReleaseDirt(*model);
    ReleaseAndClear(model->dirtBuffer);
    model->scrapes.clear();
    model->scraped = false;
    if (provider != nullptr) {
        model->dirtTexture = provider->TextureByName("Dirt");
        model->scratchTexture = provider->TextureByName("Scratch");
    } else if (vehicleFolder != nullptr) {
        model->dirtTexture = LoadTexture(vehicleFolder, "Dirt.tga", nullptr, true);
        model->scratchTexture = LoadTexture(vehicleFolder, "Scratch.tga", nullptr, true);
    } else {
        model->dirtTexture = StdTextures.TrafficDirtTexture;
        model->scratchTexture = StdTextures.TrafficScratchTexture;
        // The standard textures are shared, so the model takes its own reference for ReleaseDirt
        // or ReleaseModel to drop.
        if (model->dirtTexture != nullptr) model->dirtTexture->AddRef();
        if (model->scratchTexture != nullptr) model->scratchTexture->AddRef();
    }
    // Without a scratch texture the dirt texture is dropped too, and no buffer is made.
    if (model->scratchTexture == nullptr) {
        ReleaseDirt(*model);
        return;
    }
    RenderDevice* device = CurrentRenderDevice;
    const std::vector<float> zeros(model->vertices.size(), 0.0f);
    if (device != nullptr)
        model->dirtBuffer = device->CreateVertexBuffer(ResourceUsage::Managed, zeros.data(),
                                                       static_cast<uint32_t>(zeros.size() * sizeof(float)));
    if (model->dirtBuffer == nullptr) {
        ReleaseDirt(*model);
        return;
    }
    // Filled only once the buffer exists, with the same zeros, so the CPU copy and the buffer
    // start equal.
    model->scrapes.assign(model->vertices.size(), 0.0f);
    model->dirtWord = 0;
    model->vehicle = true;
    // The overlay redraws the node tree with the matrices its draw stored.
    model->keepNodeMatrices = true;
    model->dirtByte = 0;
}

// Also deletes the collision shapes of each loaded slot, so a test must not keep pointers to them.
void ResetModelStateForTesting() {
    for (int32_t slot = 0; slot < kModelSlotCount; ++slot)
        FreeModel(slot, true);
    Models.UsedSlots = 0;
    Models.ShareIndex.Clear();
    Models.LoadOptions = ModelLoadOptions{};
    Models.BakeTopNodes = true;
    Models.MirrorMaterialIndex = -1;
    Models.ChosenColourSet = 0;
    Models.ShareSearch = TextureShareSearch::Index;
}

}  // namespace bm

namespace bm {

void BindCollisionShapesToModelSlot(CollisionShape* shapes, int32_t slot) {
    Model* model = ModelAt(slot);
    if (model == nullptr) return;
    // The alternative, when there is one, is bound instead of the main model. Its world matrices
    // are read as they stand, so the nodes must already hold the pose the shapes are to be bound
    // in.
    if (Model* alternative = Models.AltModelTable[slot]) model = alternative;
    std::vector<ModelNodeView> views(model->nodes.size());
    for (size_t i = 0; i < views.size(); ++i) {
        const ModelNode& node = model->nodes[i];
        views[i].name = node.name;
        std::memcpy(views[i].transform, node.world, sizeof views[i].transform);
        views[i].parent = node.parent;
        views[i].firstChild = node.firstChild;
        views[i].nextSibling = node.nextSibling;
    }
    BindCollisionShapesToModel(shapes, views);
    // Views and nodes match by index, so the binding must keep the order of the views.
    for (size_t i = 0; i < views.size(); ++i)
        model->nodes[i].collisionGroup = views[i].collisionGroup;
}

}  // namespace bm
