/*
 * Tests reading a collision file into shapes and binding those shapes to model nodes. The reading
 * tests build .cpo bytes with CpoWriter, write them to the fixture's temporary directory and read
 * them back as a list: the head owns the main shapes through next and the named groups through
 * children. The binding tests skip the file, build such lists by hand beside a vector of
 * ModelNodeView and check which group index each node receives. Lengths in the file are ten times
 * those in a shape. Binding changes both sides, emptying the names of bound groups and resetting
 * old group numbers, so repeated calls affect each other.
 */
#include "physics/collision_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "physics/collision_shape.h"
#include "tests/support/cpo_writer.h"
#include "tests/support/temp_dir.h"

namespace bm {
namespace {

using test::CpoHull;
using test::CpoWriter;

// GoogleTest builds a new fixture for each test, so dir is not shared between them. Read writes
// under one fixed name, so a second call within a test replaces the first file.
class CollisionFileTest : public ::testing::Test {
protected:
    std::unique_ptr<CollisionShape> Read(const std::vector<uint8_t>& bytes) {
        return ReadCollisionFile(dir.Write("shapes.cpo", bytes));
    }
    // Follows next only, so shapes in groups are not counted. A null head gives 0, which lets the
    // truncation test compare lengths without checking for null first.
    static int32_t ListLength(const CollisionShape* head) {
        int32_t n = 0;
        for (; head != nullptr; head = head->next.get())
            ++n;
        return n;
    }
    test::TempDir dir;
};

TEST_F(CollisionFileTest, ShapesAndTheirFields) {
    // Three rows of three, a quarter turn about y. The entries are compared exactly below because,
    // unlike lengths, they are not scaled.
    const float turn[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};
    CpoWriter cpo;
    // The box record holds full edge lengths. With the sign dropped and the scale applied, -10, 4
    // and -20 become 1, 0.4 and 2, so the half extents are 0.5, 0.2 and 1.
    cpo.Sphere(-5.0f, {0, 10, 0})
        .Box({-10, 4, -20}, {10, 0, 0}, turn)
        .Hull(CpoHull::Box(2, 3, 4), {0, 0, 30});
    const auto head = Read(cpo.Build());
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(ListLength(head.get()), 3);
    ASSERT_EQ(head->kind, ShapeKind::Sphere);
    const auto& sphere = static_cast<const SphereShape&>(*head);
    EXPECT_FLOAT_EQ(sphere.radius, 0.5f);  // a negative radius is made positive
    EXPECT_EQ(head->offset, (Vec3{0, 1, 0}));
    EXPECT_EQ(head->modelOffset, Vec3{});  // the finished head's copy is cleared
    const auto& box = static_cast<const ConvexShape&>(*head->next);
    EXPECT_TRUE(box.isBox);
    EXPECT_FLOAT_EQ(box.halfExtents.x, 0.5f);
    EXPECT_FLOAT_EQ(box.halfExtents.y, 0.2f);
    EXPECT_FLOAT_EQ(box.halfExtents.z, 1.0f);
    EXPECT_EQ(box.offset, (Vec3{1, 0, 0}));
    // The clearing stops at the head; the box behind it keeps the model offset it was read with.
    EXPECT_EQ(box.modelOffset, (Vec3{1, 0, 0}));
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(box.rotation.m[i], turn[i]);
    const auto& hull = static_cast<const ConvexShape&>(*head->next->next);
    EXPECT_FALSE(hull.isBox);
    EXPECT_EQ(hull.vertexCount, 8);
    EXPECT_EQ(hull.faceCount, 6);
    // The hull helper takes half sizes, so Box(2, 3, 4) measures 0.4 by 0.6 by 0.8 after scaling
    // and its last corner lies at z = 0.4.
    EXPECT_FLOAT_EQ(hull.vertices[7].z, 0.4f);
    EXPECT_NEAR(hull.volume, 0.4f * 0.6f * 0.8f, 1e-6f);
    EXPECT_EQ(hull.offset, (Vec3{0, 0, 3}));
    EXPECT_TRUE(head->children.empty());
}

TEST_F(CollisionFileTest, NameBeforeTheFirstShapeIsDropped) {
    CpoWriter cpo;
    // Groups hang on the head shape, and here none exists yet when the name arrives. Both spheres
    // therefore go on the main list, and the head does not take the name either.
    cpo.Group("Body").Sphere(1, {}).Sphere(2, {});
    const auto head = Read(cpo.Build());
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(ListLength(head.get()), 2);
    EXPECT_TRUE(head->name.empty());
    EXPECT_TRUE(head->children.empty());
}

TEST_F(CollisionFileTest, NamesDoNotCountAsRecords) {
    CpoWriter cpo;
    cpo.Sphere(1, {}).Group("Door").Sphere(2, {}).Sphere(3, {});
    // The stored count of 2 covers the first two spheres. Counting Door as a record would leave
    // the group without its sphere; the third sphere lies past the count and is not read.
    const auto head = Read(cpo.Build(2));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(ListLength(head.get()), 1);
    ASSERT_EQ(head->children.size(), 1u);
    EXPECT_EQ(head->children[0]->name, "Door");
    EXPECT_EQ(ListLength(head->children[0].get()), 1);
}

TEST_F(CollisionFileTest, GroupsFillTheirSlotsAndTheRestIsLeftOut) {
    struct Case {
        int32_t slots;
        size_t groups;
    };
    // The slot count limits how many groups are kept but does not set the size of children. One
    // slot keeps only the first group, while 1000000 slots still give two children and no empty
    // entries. Zero and negative counts keep none.
    for (const Case c : {Case{2, 2}, Case{1, 1}, Case{0, 0}, Case{-3, 0}, Case{1000000, 2}}) {
        CpoWriter cpo;
        cpo.Sphere(1, {}).Group("A").Sphere(2, {}).Sphere(3, {}).Group("B").Sphere(4, {}).Sphere(5, {});
        const auto head = Read(cpo.Build(std::nullopt, c.slots));
        ASSERT_NE(head, nullptr);
        // Spheres of a group without a slot are dropped with it. They must not fall back to the
        // main list or join the group before, which the length of 2 below checks.
        EXPECT_EQ(ListLength(head.get()), 1);
        ASSERT_EQ(head->children.size(), c.groups) << c.slots;
        for (const auto& child : head->children)
            EXPECT_EQ(ListLength(child.get()), 2);
    }
}

TEST_F(CollisionFileTest, LongNamesAreCut) {
    const std::string longName(300, 'x');
    CpoWriter cpo;
    cpo.Sphere(1, {}).Group(longName).Sphere(2, {}).Sphere(3, {});
    const auto head = Read(cpo.Build());
    ASSERT_NE(head, nullptr);
    ASSERT_EQ(head->children.size(), 1u);
    // Only 255 characters are kept, yet the reader has to move past the full 300. Otherwise the
    // other 45 would be taken for the next record, and the last sphere's radius of 3 would not
    // come out as 0.3.
    EXPECT_EQ(head->children[0]->name, std::string(255, 'x'));
    EXPECT_EQ(ListLength(head->children[0].get()), 2);
    const auto& third = static_cast<const SphereShape&>(*head->children[0]->next);
    EXPECT_FLOAT_EQ(third.radius, 0.3f);
}

TEST_F(CollisionFileTest, UnreadableFilesGiveNothing) {
    CpoWriter cpo;
    cpo.Sphere(1, {});
    EXPECT_EQ(Read(cpo.Build(std::nullopt, std::nullopt, "!OPX")), nullptr);
    std::vector<uint8_t> shortHeader = cpo.Build();
    // The header takes 16 bytes, so 12 cut it short before any record begins.
    shortHeader.resize(12);
    EXPECT_EQ(Read(shortHeader), nullptr);
    EXPECT_EQ(ReadCollisionFile(dir / "missing.cpo"), nullptr);
    EXPECT_EQ(Read(cpo.Build(-1)), nullptr);
    // A count of zero gives null, not an empty list, even though a sphere record follows the
    // header.
    EXPECT_EQ(Read(cpo.Build(0)), nullptr);
}

TEST_F(CollisionFileTest, PathsMatchWithoutRegardToCase) {
    CpoWriter cpo;
    cpo.Sphere(1, {});
    dir.Write("Scenarios/Stadt/V1/Colli/Haus1.cpo", cpo.Build());
    // The paths below are relative, so the temporary directory has to be the current one while
    // they are looked up.
    test::ScopedCurrentDir current(dir.path());
    // Backslashes separate the parts, and the directories as well as the file name match in any
    // case. This has to hold even on a file system that tells case apart.
    EXPECT_NE(ReadCollisionFile("SCENARIOS\\stadt\\v1\\COLLI\\haus1.CPO"), nullptr);
    // The path leads back to the same file, but a step of .. is not followed, so nothing is found.
    EXPECT_EQ(ReadCollisionFile("Scenarios\\Stadt\\V1\\Colli\\..\\Colli\\Haus1.cpo"), nullptr);
}

// A damaged record ends the list; the shapes read before it stay.
TEST_F(CollisionFileTest, DamagedRecordEndsTheList) {
    // The damaged record comes from a plain function pointer, to which a lambda without captures
    // converts, so each case builds its own writer when its turn comes.
    struct Case {
        const char* what;
        CpoWriter (*damaged)();
        int32_t kept;  // shapes of the main list
    };
    // Each record under test stands between one good sphere and two more. A kept value of 1 means
    // that reading stopped there, 3 that the record was passed over, and 4 that it gave a shape
    // itself. Tags 0 and 4 stop the reader, while a tag below -1 is skipped.
    const Case cases[] = {
        {"negative name length", [] { return CpoWriter().GroupWithLength(-4, ""); }, 1},
        {"name reaching past the end", [] { return CpoWriter().GroupWithLength(1000, "abc"); }, 1},
        {"negative vertex count",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             h.storedVertexCount = -1;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"too many vertices",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             h.storedVertexCount = 81;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"too many faces",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             h.storedFaceCount = 49;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"negative face count",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             h.storedFaceCount = -6;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"huge face list",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             // Even and positive, so neither sign nor parity gives it away. The size has to be
             // checked against a limit before anything of that length is read or allocated.
             h.storedFaceListBytes = 0x7FFFFFFE;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"odd face list",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             // Six faces of four corners take 6 * (1 + 4) = 30 entries of two bytes, 60 in all, so
             // 59 would split the last entry.
             h.storedFaceListBytes = 59;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"face list longer than its faces",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             // One entry is left over after the sixth face. The list has to be used up exactly, so
             // a surplus is refused just like a shortage.
             h.faceList.push_back(0);
             return CpoWriter().Hull(h, {});
         },
         1},
        {"face list shorter than its faces",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             h.storedFaceCount = 7;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"vertex out of range",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             // Entry 0 is the corner count of the first face, so entry 3 is its third corner.
             // Eight vertices allow 0 to 7, which makes 8 the first bad index.
             h.faceList[3] = 8;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"negative vertex",
         [] {
             CpoHull h = CpoHull::Box(1, 1, 1);
             h.faceList[1] = -1;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"face of two corners",
         [] {
             CpoHull h;
             h.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
             // The list fits its two faces exactly, 3 + 5 = 8 entries, and the indices are in
             // range, so the face with two corners is what gets the hull refused.
             h.faceList = {2, 0, 1, 4, 0, 2, 3, 1};
             h.faceCount = 2;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"flat hull",
         [] {
             CpoHull h;
             h.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
             // The same triangle seen from both sides. Counts and indices are in order, but the
             // faces enclose no volume.
             h.faceList = {3, 0, 1, 2, 3, 0, 2, 1};
             h.faceCount = 2;
             return CpoWriter().Hull(h, {});
         },
         1},
        {"tag 0", [] { return CpoWriter().Tag(0); }, 1},
        {"tag 4", [] { return CpoWriter().Tag(4); }, 1},
        {"tag below -1 is skipped", [] { return CpoWriter().Tag(-7); }, 3},
        {"good hull", [] { return CpoWriter().Hull(CpoHull::Box(1, 2, 3), {}); }, 4},
    };
    for (const Case& c : cases) {
        CpoWriter cpo;
        cpo.Sphere(1, {});
        CpoWriter tail = c.damaged();
        tail.Sphere(2, {}).Sphere(3, {});
        // A count of 100 is far above the records present, so the count cannot be what ends the
        // list.
        std::vector<uint8_t> bytes = cpo.Build(100);
        const std::vector<uint8_t> more = tail.Build();
        // The tail brings a header of its own; leaving out its 16 bytes puts its records straight
        // behind the first sphere.
        bytes.insert(bytes.end(), more.begin() + 16, more.end());
        const auto head = Read(bytes);
        ASSERT_NE(head, nullptr) << c.what;
        EXPECT_EQ(ListLength(head.get()), c.kept) << c.what;
        EXPECT_TRUE(head->children.empty()) << c.what;
    }
}

// Every prefix of a file reads the shapes whose records lie wholly within it.
TEST_F(CollisionFileTest, TruncatedFilesKeepTheWholeRecords) {
    CpoWriter cpo;
    std::vector<size_t> ends;
    cpo.Sphere(1, {0, 1, 0});
    ends.push_back(cpo.Build().size());
    cpo.Hull(CpoHull::Box(2, 3, 4), {0, 0, 30});
    ends.push_back(cpo.Build().size());
    cpo.Box({10, 4, 20}, {10, 0, 0});
    ends.push_back(cpo.Build().size());
    const std::vector<uint8_t> file = cpo.Build();
    // Lengths run from the empty file to the full one. A cut within the header counts as 0 shapes;
    // one byte short of the second end gives 1, and the second end itself gives 2.
    for (size_t length = 0; length <= file.size(); ++length) {
        const std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
        const auto head = Read(prefix);
        int32_t whole = 0;
        for (const size_t end : ends)
            whole += length >= end ? 1 : 0;
        EXPECT_EQ(ListLength(head.get()), whole) << length;
    }
}

// --- Binding ------------------------------------------------------------------

// A list whose groups have the given names, each of two spheres at (1, 0, 0).
std::unique_ptr<CollisionShape> GroupedList(std::initializer_list<const char*> names) {
    auto head = std::make_unique<SphereShape>();
    for (const char* name : names) {
        auto child = std::make_unique<SphereShape>();
        child->name = name;
        child->next = std::make_unique<SphereShape>();
        for (CollisionShape* s = child.get(); s != nullptr; s = s->next.get()) {
            // Both offsets start equal. Binding rewrites offset in the node's frame and leaves
            // modelOffset alone, so a test can tell the two apart.
            s->offset = {1.0f, 0.0f, 0.0f};
            s->modelOffset = s->offset;
        }
        head->children.push_back(std::move(child));
    }
    return head;
}

// Hangs child at the end of the parent's sibling chain, so siblings keep the order of the calls. A
// negative link means none. Both indices must be in range, and a child may be linked only once: a
// second call could make it its own sibling, and the search for the last sibling would then never
// end.
void Link(std::vector<ModelNodeView>& nodes, int16_t child, int16_t parent) {
    nodes[static_cast<size_t>(child)].parent = parent;
    ModelNodeView& p = nodes[static_cast<size_t>(parent)];
    if (p.firstChild < 0) {
        p.firstChild = child;
        return;
    }
    int16_t last = p.firstChild;
    while (nodes[static_cast<size_t>(last)].nextSibling >= 0)
        last = nodes[static_cast<size_t>(last)].nextSibling;
    nodes[static_cast<size_t>(last)].nextSibling = child;
}

TEST(BindCollisionShapes, DottedPathsWithoutRegardToCase) {
    std::vector<ModelNodeView> nodes(5);
    const char* names[] = {"Body", "Door", "Handle", "Wheel", "Other"};
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].name = names[i];
    Link(nodes, 1, 0);
    Link(nodes, 2, 1);
    Link(nodes, 3, 0);
    // Door: turned 90 degrees about y (x axis to -z), at (50, 0, 0) game units.
    const float door[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 50, 0, 0, 1};
    std::copy(door, door + 16, nodes[1].transform);
    // A number left from an earlier binding. No group names this node, so binding has to reset it
    // to -1.
    nodes[4].collisionGroup = 9;
    auto head = GroupedList({"body.DOOR", "Body.Wheel", "Body.Door.Handle", "Nowhere", "Body.Wheel"});
    BindCollisionShapesToModel(head.get(), nodes);
    EXPECT_EQ(nodes[0].collisionGroup, -1);
    EXPECT_EQ(nodes[1].collisionGroup, 0);
    EXPECT_EQ(nodes[2].collisionGroup, 2);
    // The number is the group's place in children. Groups 1 and 4 both name the wheel, and the
    // earlier one wins.
    EXPECT_EQ(nodes[3].collisionGroup, 1);
    EXPECT_EQ(nodes[4].collisionGroup, -1);
    EXPECT_TRUE(head->children[0]->name.empty());
    EXPECT_EQ(head->children[3]->name, "Nowhere");
    EXPECT_EQ(head->children[4]->name, "Body.Wheel");  // a group binds to one node only
    // The door's shape in the door's frame: offset (1 - 5, 0, 0) on its axes.
    const CollisionShape& shape = *head->children[0]->next;
    // This is the group's second sphere, so the whole list is moved, not just its named first
    // shape. The node's translation of 50 is 5 in shape units, which leaves (-4, 0, 0). The door's
    // x axis is (0, 0, -1) and its z axis (1, 0, 0); the dot products with them are 0 and -4.
    EXPECT_NEAR(shape.offset.x, 0.0f, 1e-6f);
    EXPECT_NEAR(shape.offset.z, -4.0f, 1e-6f);
    EXPECT_EQ(shape.modelOffset, (Vec3{1, 0, 0}));
    EXPECT_NEAR(shape.rotation.m[2], 1.0f, 1e-6f);  // row 0 = (1, 0, 0) on the door's axes
    EXPECT_NEAR(shape.rotation.m[6], -1.0f, 1e-6f);

    // Binding again binds nothing: the names were consumed.
    BindCollisionShapesToModel(head.get(), nodes);
    EXPECT_EQ(nodes[1].collisionGroup, -1);
    // The duplicate kept its name in the first pass, so it is found now that the wheel is free
    // again.
    EXPECT_EQ(nodes[3].collisionGroup, 4);
}

TEST(BindCollisionShapes, NothingToBind) {
    std::vector<ModelNodeView> nodes(2);
    nodes[0].name = "A";
    nodes[1].name = "B";
    nodes[1].collisionGroup = 3;
    auto plain = std::make_unique<SphereShape>();
    // A head without groups still clears old numbers, and so does the null head below. The 3 is
    // put back in between because this call removes it.
    BindCollisionShapesToModel(plain.get(), nodes);
    EXPECT_EQ(nodes[1].collisionGroup, -1);
    nodes[1].collisionGroup = 3;
    BindCollisionShapesToModel(nullptr, nodes);
    EXPECT_EQ(nodes[1].collisionGroup, -1);
    auto head = GroupedList({"A"});
    // Without nodes nothing can match, and the name stays for a later binding.
    BindCollisionShapesToModel(head.get(), {});
    EXPECT_EQ(head->children[0]->name, "A");
}

TEST(BindCollisionShapes, FurtherRootsByIndex) {
    std::vector<ModelNodeView> nodes(4);
    const char* names[] = {"Root", "Child", "Second", "Third"};
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].name = names[i];
    Link(nodes, 1, 0);
    Link(nodes, 3, 2);
    // Nothing links Second to Root, so it is found as a node without a parent. Its path begins
    // with its own name, with no Root in front.
    auto head = GroupedList({"Second.Third", "root.child", "Second"});
    BindCollisionShapesToModel(head.get(), nodes);
    EXPECT_EQ(nodes[1].collisionGroup, 1);
    EXPECT_EQ(nodes[2].collisionGroup, 2);
    EXPECT_EQ(nodes[3].collisionGroup, 0);
}

TEST(BindCollisionShapes, DeepAndLongPathsAreCut) {
    // A chain of 40 nodes named "n0123456789" (11 characters).
    std::vector<ModelNodeView> nodes(40);
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].name = "n0123456789";
    for (int16_t i = 1; i < 40; ++i)
        Link(nodes, i, static_cast<int16_t>(i - 1));
    auto pathOf = [](int levels) {
        std::string path;
        for (int i = 0; i < levels; ++i)
            path += (i ? "." : "") + std::string("n0123456789");
        return path;
    };
    const std::string twenty = pathOf(20);  // 239 characters
    // 21 names and 20 dots make 251 characters. The cut at 243 leaves the path of twenty names, a
    // dot and n01.
    const std::string cut = pathOf(21).substr(0, 243);
    auto head = std::make_unique<SphereShape>();
    for (const std::string& name : {twenty, cut, pathOf(21)}) {
        auto child = std::make_unique<SphereShape>();
        child->name = name;
        head->children.push_back(std::move(child));
    }
    BindCollisionShapesToModel(head.get(), nodes);
    EXPECT_EQ(nodes[19].collisionGroup, 0);
    EXPECT_EQ(nodes[20].collisionGroup, 1);  // its path cut at 243 characters
    EXPECT_EQ(nodes[21].collisionGroup, -1);
    EXPECT_EQ(head->children[2]->name, pathOf(21));  // no path is that long
    // Nodes deeper than 32 levels are not visited.
    std::vector<ModelNodeView> shortNames(40);
    for (size_t i = 0; i < shortNames.size(); ++i)
        shortNames[i].name = "a";
    for (int16_t i = 1; i < 40; ++i)
        Link(shortNames, i, static_cast<int16_t>(i - 1));
    auto deep = std::make_unique<SphereShape>();
    // Single letters keep even 33 levels at 33 + 32 = 65 characters, far below the length limit,
    // so depth alone decides here. Node 31 is level 32, the last one visited.
    for (const int levels : {32, 33}) {
        std::string path;
        for (int i = 0; i < levels; ++i)
            path += i ? ".a" : "a";
        auto child = std::make_unique<SphereShape>();
        child->name = path;
        deep->children.push_back(std::move(child));
    }
    BindCollisionShapesToModel(deep.get(), shortNames);
    EXPECT_EQ(shortNames[31].collisionGroup, 0);
    EXPECT_EQ(shortNames[32].collisionGroup, -1);
}

TEST(BindCollisionShapes, CyclesAndBadLinksEnd) {
    std::vector<ModelNodeView> nodes(3);
    nodes[0].name = "A";
    nodes[1].name = "B";
    nodes[2].name = "C";
    // Set by hand, as these links fit no proper tree. B has A as its child and itself as its
    // sibling, while C names a parent and a child beyond the three nodes. The walk has to end and
    // stay inside the vector all the same.
    nodes[0].firstChild = 1;
    nodes[1].firstChild = 0;  // back to the root
    nodes[1].nextSibling = 1;
    nodes[1].parent = 0;
    nodes[2].parent = 7;
    nodes[2].firstChild = 2000;
    nodes[0].nextSibling = -5;
    auto head = GroupedList({"A.B", "A.B.A", "C"});
    BindCollisionShapesToModel(head.get(), nodes);
    EXPECT_EQ(nodes[1].collisionGroup, 0);
    // A.B.A would need A to be entered again below B. That does not happen, so the group stays
    // unbound and keeps its name.
    EXPECT_EQ(nodes[0].collisionGroup, -1);
    EXPECT_EQ(nodes[2].collisionGroup, -1);  // no root by index: its parent is 7
    EXPECT_EQ(head->children[1]->name, "A.B.A");
}

}  // namespace
}  // namespace bm
