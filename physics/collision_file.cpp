/*
 * Reads a collision file's records into an owned chain of shapes, and later ties the chain's named
 * groups to the nodes of a model. ReadCollisionFile checks the header and loops over the tags,
 * ReadShape builds one shape per record, and ownership passes to the head's next chain or its
 * children. FinishShapeList runs once the chains are complete, because it sums over them.
 * BindCollisionShapesToModel is a separate step on the returned head: it matches group names
 * against node paths, clears each name it matches and moves that group's shapes into the node's
 * frame.
 */
#include "physics/collision_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "physics/collision_shape.h"
#include "platform/byte_source.h"
#include "platform/log.h"
#include "platform/strings.h"

namespace bm {
namespace {

constexpr int32_t kTagName = -1;
constexpr int32_t kTagSphere = 1;
constexpr int32_t kTagBox = 2;
constexpr int32_t kTagHull = 3;
constexpr int32_t kMaxNameLength = 255;
// A face list never needs more than a count and the most corners per face.
constexpr int32_t kMaxFaceListValues = kMaxHullFaces * (1 + kMaxFaceCorners);
constexpr size_t kMaxPathLength = 243;  // a 244-byte path with its terminator
constexpr size_t kMaxPathLevels = 32;

// Reads whole values from the source; false when the source ends first.
class RecordReader {
public:
    explicit RecordReader(ByteSource& source) : source_(source) {}
    [[nodiscard]] bool Bytes(void* out, uint32_t count) {
        return count == 0 || source_.ReadExact(out, count);
    }
    [[nodiscard]] bool I32(int32_t& out) { return Bytes(&out, 4); }
    [[nodiscard]] bool Floats(float* out, uint32_t count) { return Bytes(out, 4 * count); }
    [[nodiscard]] bool Skip(uint32_t count) {
        return count <= source_.Remaining() && source_.SkipExact(count);
    }

private:
    ByteSource& source_;
};

Vec3 VectorOf(const float* f) {
    return {f[0], f[1], f[2]};
}

Mat3 RotationOf(const float* f) {
    Mat3 m;
    for (int i = 0; i < 9; ++i)
        m.m[i] = f[i];
    return m;
}

// Whether the face list holds exactly faceCount faces of 3 to 12 corners,
// each naming an existing vertex, in its values.
bool FaceListFits(const int16_t* list, int32_t values, int32_t faceCount, int32_t vertexCount) {
    // BuildHull walks the same list without knowing its length, so this check has to pass first.
    // With the 4 values {3, 0, 1, 2}, one face and 3 vertices, pos ends at 4: true. A fifth value
    // would be left over and give false.
    int32_t pos = 0;
    for (int32_t f = 0; f < faceCount; ++f) {
        if (pos >= values) return false;
        const int32_t corners = list[pos++];
        if (corners < 3 || corners > kMaxFaceCorners || pos + corners > values) return false;
        for (int32_t k = 0; k < corners; ++k) {
            const int16_t v = list[pos++];
            if (v < 0 || v >= vertexCount) return false;
        }
    }
    return pos == values;
}

// One shape record after its tag; null when the record is damaged or cut
// short. offset receives the record's offset (game units).
std::unique_ptr<CollisionShape> ReadShape(RecordReader& in, int32_t tag, Vec3& offset) {
    if (tag == kTagSphere) {
        float f[4];
        if (!in.Floats(f, 4)) return nullptr;
        auto sphere = std::make_unique<SphereShape>();
        // A file radius of -5 becomes 0.5 and its volume 0.5236. The volume has to follow the
        // radius because FinishShapeList weighs each shape by it.
        sphere->radius = std::fabs(f[0]) * 0.1f;
        sphere->volume = 4.1887903f * sphere->radius * sphere->radius * sphere->radius;
        offset = VectorOf(f + 1);
        return sphere;
    }
    if (tag == kTagBox) {
        float f[15];
        if (!in.Floats(f, 15)) return nullptr;
        auto box = std::make_unique<ConvexShape>();
        box->SetBox({std::fabs(f[0]) * 0.1f, std::fabs(f[1]) * 0.1f, std::fabs(f[2]) * 0.1f});
        offset = VectorOf(f + 3);
        box->rotation = RotationOf(f + 6);
        return box;
    }
    int32_t counts[4];
    if (!in.Bytes(counts, sizeof counts)) return nullptr;
    const int32_t vertexCount = counts[0];
    const int32_t faceCount = counts[1];
    const int32_t faceListBytes = counts[2];
    // The limits are checked before the reads below, which fill fixed-size arrays on the stack. An
    // odd byte count is refused because the list is made of 2-byte values.
    if (vertexCount < 0 || vertexCount > kMaxHullVertices || faceCount < 0 || faceCount > kMaxHullFaces ||
        faceListBytes < 0 || faceListBytes > 2 * kMaxFaceListValues || faceListBytes % 2 != 0)
        return nullptr;
    Vec3 vertices[kMaxHullVertices];
    float raw[3 * kMaxHullVertices];
    if (!in.Floats(raw, static_cast<uint32_t>(3 * vertexCount))) return nullptr;
    for (int32_t i = 0; i < vertexCount; ++i)
        vertices[i] = VectorOf(raw + 3 * i);
    int16_t faceList[kMaxFaceListValues];
    if (!in.Bytes(faceList, static_cast<uint32_t>(faceListBytes))) return nullptr;
    float f[12];
    if (!in.Floats(f, 12)) return nullptr;
    if (!FaceListFits(faceList, faceListBytes / 2, faceCount, vertexCount)) return nullptr;
    auto hull = std::make_unique<ConvexShape>();
    // The vertices go in as game units and are scaled by 0.1 inside. Asking for the mass also
    // makes a hull of zero volume fail.
    if (!hull->SetPolyhedron(vertexCount, vertices, faceList, faceCount, true, 0.1f)) return nullptr;
    offset = VectorOf(f);
    hull->rotation = RotationOf(f + 3);
    return hull;
}

}  // namespace

std::unique_ptr<CollisionShape> ReadCollisionFile(std::string_view path) {
    FileSource source(path);
    if (!source.IsOpen()) return nullptr;
    return ReadCollisionFile(source, path);
}

std::unique_ptr<CollisionShape> ReadCollisionFile(ByteSource& source, std::string_view name) {
    const int nameLength = static_cast<int>(std::min<size_t>(name.size(), 1024));
    uint8_t header[16];
    if (!source.ReadExact(header, sizeof header) || std::memcmp(header, "!OPC", 4) != 0) {
        LogLine("Collision file %.*s: no collision file header\n", nameLength, name.data());
        return nullptr;
    }
    int32_t recordCount, groupSlots;
    std::memcpy(&recordCount, header + 4, 4);
    std::memcpy(&groupSlots, header + 8, 4);

    RecordReader in(source);
    std::unique_ptr<CollisionShape> head;
    // Owns surplus groups until the function returns, so that previous stays valid while the rest
    // of such a group is chained on. They are not part of the result.
    std::vector<std::unique_ptr<CollisionShape>> leftOut;  // groups without a free slot
    CollisionShape* previous = nullptr;
    std::string groupName;
    // Set when the records end early: at the end of the bytes (read as the
    // tag 0 that ends the list) or at a damaged record.
    const char* damage = nullptr;
    int32_t counted = 0;
    // Group names do not count towards recordCount; shapes and tags below -1 do. A recordCount of
    // 0 or less reads no record and the result is null.
    for (; counted < recordCount;) {
        int32_t tag = 0;
        if (!in.I32(tag)) {  // the end of the file reads as tag 0
            damage = "the file ends";
            break;
        }
        if (tag == kTagName) {
            int32_t length;
            char text[kMaxNameLength + 1] = {};
            if (!in.I32(length) || length < 0) {
                damage = "a damaged group name";
                break;
            }
            // A length of 300 keeps 255 bytes and skips 45, which leaves the source at the next
            // tag. text is zeroed and one byte longer than the limit, so strlen below finds an
            // end.
            const int32_t kept = length < kMaxNameLength ? length : kMaxNameLength;
            if (!in.Bytes(text, static_cast<uint32_t>(kept)) ||
                !in.Skip(static_cast<uint32_t>(length - kept))) {
                damage = "a damaged group name";
                break;
            }
            groupName.assign(text, std::strlen(text));
            previous = nullptr;
            continue;
        }
        if (tag < kTagName) {
            ++counted;
            continue;
        }
        if (tag == 0 || tag > kTagHull) break;
        Vec3 offset;
        std::unique_ptr<CollisionShape> shape = ReadShape(in, tag, offset);
        if (!shape) {
            damage = "a damaged or cut shape record";
            break;
        }
        shape->offset = offset * 0.1f;
        // Binding rewrites offset but not this copy, which stays in model space. FinishShapeList
        // clears it on the first shape of a list.
        shape->modelOffset = shape->offset;
        CollisionShape* placed = shape.get();
        if (previous != nullptr) {
            previous->next = std::move(shape);
        } else if (!head) {
            // The first shape read becomes the head even when a group name came before it; that
            // name is then not stored.
            head = std::move(shape);
        } else if (static_cast<int64_t>(head->children.size()) < groupSlots) {
            shape->name = groupName;
            head->children.push_back(std::move(shape));
        } else {
            leftOut.push_back(std::move(shape));
        }
        previous = placed;
        ++counted;
    }
    if (damage != nullptr)
        LogLine("Collision file %.*s: %s after %d of %d records; the shapes before it are kept\n", nameLength,
                name.data(), damage, counted, recordCount);
    // Follows next and not children, so the head's totals cover the main list, and each child list
    // gets its own on its first shape.
    FinishShapeList(head.get());
    if (head) {
        for (const auto& child : head->children)
            FinishShapeList(child.get());
    }
    return head;
}

void BindCollisionShapesToModel(CollisionShape* head, std::span<ModelNodeView> nodes) {
    for (ModelNodeView& node : nodes)
        node.collisionGroup = -1;
    if (head == nullptr || head->children.empty() || nodes.empty()) return;

    const int32_t count = static_cast<int32_t>(std::min<size_t>(nodes.size(), INT32_MAX));
    // One mark per node. A marked node is not entered again, so links that form a loop cannot keep
    // the walk going.
    std::vector<uint8_t> visited(static_cast<size_t>(count), 0);
    auto usable = [&](int32_t i) { return i >= 0 && i < count && !visited[static_cast<size_t>(i)]; };

    auto bind = [&](ModelNodeView& node, const std::string& path) {
        for (size_t k = 0; k < head->children.size(); ++k) {
            CollisionShape* group = head->children[k].get();
            // An empty name is a group already bound or one without a name; skipping it keeps a
            // node with an empty path from taking it.
            if (group == nullptr || group->name.empty() || !EqualsNoCase(group->name, path)) continue;
            node.collisionGroup = static_cast<int32_t>(k);
            group->name.clear();
            // With unit axes at right angles, the dot products undo the node's rotation: the rows
            // of the shape's rotation, and its offset less the node's position, are measured along
            // the node's axes. A node at x = 10 game units sits at 1, so with unrotated axes an
            // offset of 1.5 becomes 0.5.
            const Vec3 ax{node.transform[0], node.transform[1], node.transform[2]};
            const Vec3 ay{node.transform[4], node.transform[5], node.transform[6]};
            const Vec3 az{node.transform[8], node.transform[9], node.transform[10]};
            const Vec3 t = Vec3{node.transform[12], node.transform[13], node.transform[14]} * 0.1f;
            for (CollisionShape* s = group; s != nullptr; s = s->next.get()) {
                for (int r = 0; r < 3; ++r) {
                    const Vec3 row = Row(s->rotation, r);
                    SetRow(s->rotation, r, {Dot(row, ax), Dot(row, ay), Dot(row, az)});
                }
                const Vec3 o = s->offset - t;
                s->offset = {Dot(o, ax), Dot(o, ay), Dot(o, az)};
            }
            FinishShapeList(group);
            return;
        }
    };

    // Depth first from node 0: a node, its first child's subtree, then its
    // next sibling; after the last sibling of a root, the next root by index.
    struct Frame {
        int32_t node;
        size_t pathLength;
    };
    std::vector<Frame> ancestors;
    std::string path;
    int32_t rootScan = 0;
    int32_t current = 0;
    while (current >= 0) {
        visited[static_cast<size_t>(current)] = 1;
        ModelNodeView& node = nodes[static_cast<size_t>(current)];
        // Cuts the path back to the parent's before adding this name. After root.arm.hand, a
        // sibling leg starts from the 8 characters of root.arm and becomes root.arm.leg.
        path.resize(ancestors.empty() ? 0 : ancestors.back().pathLength);
        if (!ancestors.empty()) path += '.';
        path.append(node.name.data(), node.name.size());
        if (path.size() > kMaxPathLength) path.resize(kMaxPathLength);
        bind(node, path);

        // With 31 ancestors the node is on level 32, so its children are not entered.
        if (ancestors.size() + 1 < kMaxPathLevels && usable(node.firstChild)) {
            ancestors.push_back({current, path.size()});
            current = node.firstChild;
            continue;
        }
        int32_t at = current;
        int32_t next = -1;
        // Climbs until some level has an unvisited sibling. Popping on the way leaves ancestors
        // holding that sibling's parents, which its path is built from.
        for (;;) {
            const int32_t sibling = nodes[static_cast<size_t>(at)].nextSibling;
            if (usable(sibling)) {
                next = sibling;
                break;
            }
            if (ancestors.empty()) break;
            at = ancestors.back().node;
            ancestors.pop_back();
        }
        if (next < 0) {
            // The scan for roots moves forward only, so all its steps together pass over the nodes
            // at most once.
            rootScan = std::max(rootScan, at + 1);
            while (rootScan < count && (visited[static_cast<size_t>(rootScan)] ||
                                        nodes[static_cast<size_t>(rootScan)].parent != -1))
                ++rootScan;
            if (rootScan < count) next = rootScan;
        }
        current = next;
    }
}

}  // namespace bm
