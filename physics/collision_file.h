#pragma once
// Collision files (".cpo"): the collision form of a model, authored apart
// from its visual model, as a list of spheres, boxes and convex hulls, some of
// them in named groups that belong to nodes of the model.
//
// The file is little-endian: a 16-byte header (the bytes "!OPC", the number
// of shape records, the number of named groups it may hold, 4 bytes not
// read), then records, each opening with a 32-bit tag:
//   -1 group name: length L, then L bytes of text (at most 255 are kept);
//    1 sphere: radius, offset (3 floats);
//    2 box: full extents (3), offset (3), rotation (9 floats);
//    3 convex hull: vertex count, face count, face-list bytes, 4 bytes not
//      read; the vertices (3 floats each); the face list (16-bit values: per
//      face its corner count and that many vertex indices); offset (3) and
//      rotation (9 floats).
// A tag of 0 or above 3 ends the list; a tag below -1 counts as a record and
// carries nothing. Lengths are game units: the reader multiplies them by 0.1.
//
// Shapes before the first group name form the main list (its first shape is
// the head); each group name starts a child list, kept in the head's
// children with the group's name on its first shape.
//
// A damaged file keeps what was read before the damage: a group name of
// negative length, a hull with a negative count, more vertices or faces than
// a hull holds, a face list that disagrees with its byte count or names a
// vertex that does not exist, a hull that describes no solid, or a record cut
// short by the end of the file ends the list there, with a log line naming
// the file (as for a file without the header).

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace bm {

class ByteSource;
class CollisionShape;

// The shape list of a collision file; null when its magic is wrong or it
// holds no shape. Destroying the head destroys the whole list. The name is
// the file's in the log lines.
std::unique_ptr<CollisionShape> ReadCollisionFile(ByteSource& source,
                                                  std::string_view name = "collision data");

// The same for a game path (see platform/paths.h); null also when the file
// cannot be opened.
std::unique_ptr<CollisionShape> ReadCollisionFile(std::string_view path);

// One node of a model as the binder reads it; the model's owner fills a span
// of them and takes collisionGroup back.
struct ModelNodeView {
    std::string_view name;
    // Rows 0 to 2 (first three floats of each) the node's axes in model space,
    // row 3 its position in game units.
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int16_t parent = -1;  // node indices, -1 none
    int16_t firstChild = -1;
    int16_t nextSibling = -1;
    int32_t collisionGroup = -1;  // written: the node's child list in head->children, -1 none
};

// Binds the named groups of a shape list to the model's nodes: every node
// whose dotted path (its ancestors' names and its own joined by ".", at most
// 243 characters and 32 levels) equals a group's name without regard to case
// gets that group's index as its collision group, and the group's shapes are
// re-expressed in the node's frame. A group binds to one node only (its name
// is consumed). Every node's collision group is set to -1 first; a null head
// or one without groups binds nothing. The walk follows the node links (first
// child, next sibling; then further roots by index) and visits each node at
// most once.
void BindCollisionShapesToModel(CollisionShape* head, std::span<ModelNodeView> nodes);

}  // namespace bm
