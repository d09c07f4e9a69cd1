// Collision files (.cpo): the reader on the bytes in memory, then the binder on a small model whose node
// paths match the seeds' groups.

#include "physics/collision_file.h"
#include "physics/collision_shape.h"
#include "platform/byte_source.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/support/cpo_writer.h"

namespace bm::fuzz {

void FuzzOne(std::span<const uint8_t> data) {
    MemorySource source(data);
    std::unique_ptr<CollisionShape> head = ReadCollisionFile(source);
    ModelNodeView nodes[3];
    nodes[0].name = "Body";
    nodes[0].firstChild = 1;
    nodes[1].name = "Door";
    nodes[1].parent = 0;
    nodes[1].nextSibling = 2;
    nodes[1].transform[12] = 5.0f;
    nodes[2].name = "Wheel";
    nodes[2].parent = 0;
    BindCollisionShapesToModel(head.get(), nodes);
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    test::CpoWriter plain;
    plain.Sphere(5.0f, {0, 5, 0}).Box({10, 4, 20}, {0, 2, 0});
    test::CpoWriter grouped;
    grouped.Box({10, 4, 20}, {0, 2, 0})
        .Group("Body.Door")
        .Hull(test::CpoHull::Box(2, 3, 4), {5, 0, 0})
        .Sphere(1.0f, {6, 0, 0})
        .Group("body.wheel")
        .Sphere(3.0f, {0, -2, 8});
    return {plain.Build(), grouped.Build()};
}

}  // namespace bm::fuzz
