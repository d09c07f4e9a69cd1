#pragma once
// The records of a loaded ".mox" model: vertices, draw ranges (parts),
// materials, the node tree, dummy points and breakable glass panes, plus
// the device buffers the draw passes use. A model lives in one slot of the
// model table (world/model_table.h) from its load until FreeModel.

#include <array>
#include <cstdint>
#include <vector>

#include "world/material_file.h"
#include "world/scenario_tables.h"

namespace bm {

class VertexBuffer;
class IndexBuffer;

// One vertex as the file and the vertex buffer hold it (40 bytes).
struct MoxVertex {
    float position[3];
    float normal[3];
    float uv[2];   // first texture coordinate pair
    float uv2[2];  // second pair
};
static_assert(sizeof(MoxVertex) == 40);

// Position and normal of a vertex: the rest copy of the vehicle deformation
// and the morph shapes (24 bytes).
struct RestVertex {
    float position[3];
    float normal[3];
};
static_assert(sizeof(RestVertex) == 24);

// One draw range: an indexed triangle list from start index
// firstTriangle * 3, over the vertices firstVertex ... lastVertex.
struct ModelPart {
    int32_t firstTriangle = 0;
    int32_t triangleCount = 0;
    int32_t firstVertex = 0;
    int32_t lastVertex = 0;  // inclusive
    int32_t materialIndex = 0;
    int32_t value = 0;  // kept from the file for its users
};

// Node class flags.
inline constexpr uint16_t kNodeHasOtherClass = 1u << 0;  // a part whose material class is neither 0 nor 4
inline constexpr uint16_t kNodeHasClass04 = 1u << 1;     // a part of class 0 or 4

// Node names keep this many characters.
inline constexpr int kNodeNameLength = 23;

struct ModelNode {
    char name[kNodeNameLength + 1] = {};
    float local[16] = {};     // rows, row vectors, translation in the fourth row
    int16_t firstDummy = -1;  // head of the node's dummy list
    int16_t parent = -1;
    int16_t firstChild = -1;
    int16_t furtherLink = -1;  // kept from the file for its users
    int16_t nextSibling = -1;
    int16_t firstPart = 0;
    int16_t partCount = 0;
    int16_t firstPane = 0;  // the node's glass panes in the model's pane array
    int16_t paneCount = 0;
    uint16_t classFlags = 0;      // kNodeHas... bits
    float values[3] = {};         // kept from the file for their users
    float radius = 0.0f;          // largest distance of a vertex of the node's parts from the node origin
    uint16_t words[4] = {};       // kept from the file; the fourth is the rotatable flag
    float rotationRange[6] = {};  // minimum x, maximum x, minimum y, maximum y, minimum z, maximum z
    uint32_t flags = 0;           // from the file; vehicle code sets further bits
    int32_t runtimeIndex = -1;
    int32_t collisionGroup = -1;  // the node's group of the model's collision shapes, -1 none
    float worldPosition[3] = {};  // the fourth row of world
    float world[16] = {};         // written by UpdateNodeMatrices
    float bounds[6] = {};  // box of the node's part vertices in node space: minimum x, y, z, maximum x, y, z
    int32_t valueShare = 0;  // the node's share of the model's object value

    bool rotatable() const { return words[3] != 0; }
};

// A breakable glass pane: the tightest box found around a glass part and
// the points on the glass that the breaking effects start from.
struct GlassPane {
    float halfAxes[3][3] = {};  // axis i times half extent i; axis 2 is the thinnest (the glass normal)
    float centre[3] = {};       // model space
    std::vector<std::array<float, 3>> points;  // at least one
};

// Dummy kinds the loader interprets.
inline constexpr uint32_t kDummyKindTrafficLight = 7;

// Traffic-light colour bits of a dummy's flags (set for "amp_" models).
inline constexpr uint16_t kDummyGreen = 1u << 0;
inline constexpr uint16_t kDummyYellow = 1u << 1;
inline constexpr uint16_t kDummyRed = 1u << 2;

// A model's dummies are the DummyNode records of the scenario tables (the
// same record); inside a model its fields mean:
//   parameters     the position (3 floats)
//   value          flags: bits 0-2 traffic-light colour, bit 15 set by the
//                  vehicle code when the dummy's part breaks off; the high
//                  byte comes from the file
//   link           the next dummy of the node's list (-1 end)
//   transform      the 16 parameters, meaning by kind
//   worldPosition  the working vector, initialised from parameters 12-14

struct Model {
    // ---- Vertices and indices
    VertexBuffer* vertexBuffer = nullptr;  // managed, vertexCount x 40 bytes
    std::vector<MoxVertex> vertices;       // CPU copy, as in the buffer
    std::vector<uint32_t> indices;         // CPU copy of the triangle indices, 3 per triangle

    // ---- Dirt (owned by the vehicle and draw code once attached)
    VertexBuffer* dirtBuffer = nullptr;  // one float per vertex
    uint32_t dirtWord = 0;
    Texture* dirtTexture = nullptr;
    Texture* scratchTexture = nullptr;
    float dirtLevel = 0.0f;
    uint8_t dirtByte = 0;
    // The scrape buffer: the CPU copy of dirtBuffer's one float per vertex,
    // the paint scraped off there (0 ... about 1); empty without a dirt
    // buffer. The dent code writes it and marks the vertices for the upload
    // (dentFirstVertex ... dentLastVertex); scraped is set once it holds
    // any scrape.
    std::vector<float> scrapes;
    bool scraped = false;
    // How far fire has blackened the model (0 ... 1): a burning trailer
    // raises it, and a blackened trailer keeps its full model in the middle
    // distance as a dented one does. No pass draws it.
    float scorch = 0.0f;

    // ---- Morph shapes (driver figures)
    VertexBuffer* morphBuffers[2] = {};
    std::vector<RestVertex> morphVertices[2];
    bool morphLoaded = false;  // both shapes loaded

    IndexBuffer* indexBuffer = nullptr;

    // ---- Arrays
    std::vector<ModelPart> parts;
    std::vector<GlassPane> panes;
    std::vector<Material> materials;
    std::vector<ModelNode> nodes;  // at least one
    std::vector<DummyNode> dummies;
    std::vector<RestVertex> restCopy;  // per vertex, when asked for

    bool index32 = false;
    bool vehicle = false;  // set by the vehicle loader and AttachDirtTextures

    // ---- Drawing behaviour set by the owners of an instance (vehicle and
    // object code); the draw passes read them
    bool animated = false;          // the first texture coordinates scroll (belts, screens)
    float animationLength = 0.0f;   // seconds of one scroll of an animated model
    bool keepNodeMatrices = false;  // the dirt and scratch overlay redraws the node tree
    bool deformed = false;          // the vehicle damage code dented the mesh
    // The vertices a dent changed since the last upload into the vertex
    // buffer (first and last, inclusive; -1 none).
    int32_t dentFirstVertex = -1;
    int32_t dentLastVertex = -1;

    uint16_t otherClassParts = 0;  // parts whose material class is neither 0 nor 4
    uint16_t class04Parts = 0;     // parts whose material class is 0 or 4
    int32_t drawStateCache = -1;   // the draw passes'
    uint32_t vertexDataSize = 0;   // vertex count x 40

    int32_t partCount = 0;
    int32_t vertexCount = 0;
    int32_t triangleCount = 0;
    int32_t materialCount = 0;
    int32_t nodeCount = 0;
    int32_t dummyCount = 0;

    float bounds[6] = {};  // rest pose: minimum x, y, z, maximum x, y, z
    float radius = 0.0f;
    int32_t objValue = 0;
    uint8_t drawState[4] = {};  // the draw passes'
};

}  // namespace bm
