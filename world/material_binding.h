#pragma once
// Texture binding of a model's materials. Without a texture provider the
// materials are bound in the order of their first texture names (without
// regard to case), and each named texture slot takes, in this order:
//  a. the rear-view mirror target, for a material whose first texture is
//     "__mirror.tga" (made on first need, sized by that texture's file);
//  b. the texture of the first loaded material slot of the same textures
//     folder and name (other models first by slot, a slot's model before its
//     alternative; within the model being loaded only the materials bound
//     before; names beginning with "|" only within the model being loaded).
//     When that slot is empty the texture stays empty, and an empty first
//     slot marks its material untextured;
//  c. the first texture of a tree material of the same folder and name;
//  d. a texture loaded from its file: "|name" from the vehicle texture
//     folder of the load options, "~name" and any other name from the
//     textures folder.
// With a provider (the texture archive of a vehicle folder) only the first
// slot of each textured material is bound, from the provider, and nothing is
// shared. Every texture a slot takes holds one use (the mirror target
// none); a first slot that stays empty makes its material untextured.

#include <cstdint>
#include <string_view>

namespace bm {

class Texture;
struct Model;
struct Material;

// The texture archive shared by the cars of one folder (the vehicle code
// implements it).
class VehicleTextureProvider {
public:
    virtual ~VehicleTextureProvider() = default;
    // The texture of a name without its extension, with one use for the
    // caller; null when the archive has none.
    virtual Texture* TextureByName(std::string_view name) = 0;
};

// How the binding finds the material slot a texture is shared from: through
// the share index, or by walking every loaded material (the reference the
// index is tested and measured against). Both find the same slot.
enum class TextureShareSearch { Index, Walk };

// Binds the textures of every material of a model that sits in a model
// table slot (its materials read, their textures folder set), and records
// its materials in the share index.
void BindMaterialTextures(Model& model, int32_t slot, VehicleTextureProvider* provider,
                          TextureShareSearch search = TextureShareSearch::Index);

// Releases the textures of a material's slots (the mirror target is not
// released) and empties them.
void ReleaseMaterialTextures(Material& material);

}  // namespace bm
