/*
 * Checks how a registry of moving objects, rebuilt from nothing at each step, tells a listener
 * what differs from the rebuild before. A step clears the grid, adds objects under their ids and
 * then asks for the changes; the order matters because the report compares the latest registration
 * with the previous one. One recorder serves as listener and as segment marker and puts both kinds
 * of call into a single list, so the tests can compare content and order together. The later tests
 * set the reports against set differences of random id lists and fill the grid from a pool of
 * loose props.
 */
#include "physics/entity_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "physics/moving_object.h"
#include "tests/physics/loose_prop_fixture.h"

namespace bm {
namespace {

// An object that answers what the test sets.
class Thing final : public MovingObject {
public:
    explicit Thing(int32_t objectKind = kMovingComputerCar) : kind(objectKind) {}
    int32_t Kind() const override { return kind; }
    Vec3 Position() const override { return {}; }
    Vec3 Velocity() const override { return {}; }
    Mat3 Rotation() const override { return {}; }
    float Mass() const override { return 1000.0f; }
    MovingBounds Bounds() const override { return {}; }
    int32_t LinkState() const override { return link; }

    int32_t kind;
    // Reaches the grid through LinkState(); a test changes it between two steps to play a trailer
    // being coupled or uncoupled.
    int32_t link = 0;
};

struct Report {
    char what;  // 'a' appeared, 'v' vanished, 'm' marked, 'u' unmarked
    int32_t id;
    const MovingObject* object;
    // The object's address takes part in the comparison, so the right id with the wrong object
    // still fails.
    bool operator==(const Report&) const = default;
};

class Recorder final : public EntityGridListener, public ObstacleSegmentMarker {
public:
    // No id is passed here, so the record shows gridId as it stands during the call: the grid must
    // have written it before it reports.
    void ObjectAppeared(MovingObject& object) override { reports.push_back({'a', object.gridId, &object}); }
    void ObjectVanished(MovingObject& object, int32_t id) override { reports.push_back({'v', id, &object}); }
    bool SegmentsLoaded() const override { return loaded; }
    void MarkObstacleSegments(MovingObject& object, bool blocked) override {
        // For an unmark the object has already left the registry, yet the tests expect its old id,
        // so gridId must not be reset when an object vanishes.
        reports.push_back({blocked ? 'm' : 'u', object.gridId, &object});
    }
    std::vector<Report> reports;
    bool loaded = true;
};

class EntityGridTest : public ::testing::Test {
protected:
    EntityGridTest() {
        InitEntityGrid(grid, 64);
        // The random test calls InitEntityGrid again without setting the listener again and still
        // expects reports, so a second init must leave it in place.
        grid.listener = &recorder;
    }
    // One rebuild with the given objects (id, object), in order.
    void Step(const std::vector<std::pair<int32_t, MovingObject*>>& objects) {
        ClearEntityGrid(grid);
        for (const auto& [id, object] : objects)
            AddToEntityGrid(grid, id, *object);
        // Emptied just before the report, so the list holds the calls of this step alone and tests
        // need not subtract earlier ones.
        recorder.reports.clear();
        ReportEntityGridChanges(grid, &recorder);
    }

    EntityGrid grid;
    Recorder recorder;
};

TEST_F(EntityGridTest, AnObjectThatStaysGivesNoCall) {
    Thing car, trailer(kMovingTrailer);
    // Nothing was registered before, so both objects count as new: two 'a' reports, and no marks
    // since neither is an obstacle.
    Step({{kEntityCar + 0, &car}, {kEntityTrailer + 2, &trailer}});
    EXPECT_EQ(recorder.reports.size(), 2u);
    EXPECT_EQ(car.gridId, kEntityCar);
    EXPECT_EQ(trailer.gridId, kEntityTrailer + 2);
    Step({{kEntityCar + 0, &car}, {kEntityTrailer + 2, &trailer}});
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(EntityGridTest, ATrailerThatCouplesOrUncouplesVanishesAndAppearsAgain) {
    Thing trailer(kMovingTrailer);
    Step({{kEntityTrailer + 1, &trailer}});
    trailer.link = 1;  // coupled
    // Same id and same object as before; only the link went from 0 to 1. The vanish has to come
    // before the appearance, so a listener can drop the old state first.
    Step({{kEntityTrailer + 1, &trailer}});
    const std::vector<Report> expected = {{'v', kEntityTrailer + 1, &trailer},
                                          {'a', kEntityTrailer + 1, &trailer}};
    EXPECT_EQ(recorder.reports, expected);
    trailer.link = 0;
    // The link is compared with the one of the step before, not with the first one seen, so going
    // back from 1 to 0 is a change as well. The next step finds 0 and 0 and stays silent.
    Step({{kEntityTrailer + 1, &trailer}});
    EXPECT_EQ(recorder.reports, expected);
    Step({{kEntityTrailer + 1, &trailer}});
    EXPECT_TRUE(recorder.reports.empty());
}

TEST_F(EntityGridTest, AReloadReportsEveryObjectVanishedInAscendingIds) {
    Thing a, b(kMovingTraffic), c(kMovingHelicopter);
    Step({{kEntityCar + 3, &a}, {kEntityTraffic + 0, &b}, {kEntityHelicopter + 7, &c}});
    // A clear with no additions leaves an empty registry to compare with the last one, so the
    // three objects are reported as gone.
    ClearEntityGrid(grid);
    recorder.reports.clear();
    ReportEntityGridChanges(grid, &recorder);
    const std::vector<Report> expected = {
        {'v', kEntityCar + 3, &a}, {'v', kEntityTraffic, &b}, {'v', kEntityHelicopter + 7, &c}};
    EXPECT_EQ(recorder.reports, expected);
    // No listener: nothing to tell, nothing breaks.
    grid.listener = nullptr;
    Step({{kEntityCar + 3, &a}});
}

TEST_F(EntityGridTest, ObstaclesMarkTheirSegmentsWhileRoadsAreLoaded) {
    Thing obstacle(kMovingTriggerObstacle), car;
    Step({{kEntityCar, &car}, {kEntityObstacle + 4, &obstacle}});
    const std::vector<Report> expected = {{'a', kEntityCar, &car},
                                          {'a', kEntityObstacle + 4, &obstacle},
                                          {'m', kEntityObstacle + 4, &obstacle}};
    EXPECT_EQ(recorder.reports, expected);
    // Leaving the obstacle out makes it vanish, and its segments are released after that report.
    Step({{kEntityCar, &car}});
    const std::vector<Report> gone = {{'v', kEntityObstacle + 4, &obstacle},
                                      {'u', kEntityObstacle + 4, &obstacle}};
    EXPECT_EQ(recorder.reports, gone);
    // With the roads not loaded the obstacle is still registered and reported, but no marking call
    // may follow.
    recorder.loaded = false;
    Step({{kEntityCar, &car}, {kEntityObstacle + 4, &obstacle}});
    const std::vector<Report> unmarked = {{'a', kEntityObstacle + 4, &obstacle}};
    EXPECT_EQ(recorder.reports, unmarked);
}

TEST_F(EntityGridTest, AFullGridRegistersNothingMore) {
    InitEntityGrid(grid, 2);
    Thing a, b, c;
    // A value the grid would not assign here, so the check below shows that a refused object is
    // left untouched.
    c.gridId = -5;
    ClearEntityGrid(grid);
    EXPECT_NE(AddToEntityGrid(grid, kEntityCar, a), nullptr);
    EXPECT_NE(AddToEntityGrid(grid, kEntityCar + 1, b), nullptr);
    EXPECT_EQ(AddToEntityGrid(grid, kEntityCar + 2, c), nullptr);
    EXPECT_EQ(c.gridId, -5);
    EXPECT_EQ(grid.count, 2);
    // A freed grid has no room, so adding returns null as for a full one, and asking for changes
    // must still return normally.
    FreeEntityGrid(grid);
    EXPECT_EQ(AddToEntityGrid(grid, kEntityCar, a), nullptr);
    ReportEntityGridChanges(grid, &recorder);
}

// For random registries the reports are the set differences of the id
// lists, in ascending id order, and a changed link counts in both.
TEST_F(EntityGridTest, ReportsAreTheDifferencesOfTheIdLists) {
    InitEntityGrid(grid, 1200);
    std::mt19937 random(39);
    std::vector<std::unique_ptr<Thing>> things;
    std::vector<int32_t> allIds;
    // The bases must ascend with at least 200 ids between them: allIds is then sorted, which the
    // binary search and the set operations below require. The 1000 ids fit into the capacity of
    // 1200.
    for (int32_t base : {kEntityCar, kEntityTraffic, kEntityTrailer, kEntityLooseProp, kEntityHelicopter}) {
        for (int32_t i = 0; i < 200; ++i) {
            allIds.push_back(base + i);
            things.push_back(std::make_unique<Thing>());
        }
    }
    std::vector<int32_t> previous;
    std::vector<int32_t> previousLinks(allIds.size(), 0);
    for (int round = 0; round < 60; ++round) {
        std::vector<int32_t> current;
        std::vector<std::pair<int32_t, MovingObject*>> objects;
        std::vector<int32_t> relinked;
        // Sets how full this round is: 0 registers nothing, 99 nearly everything, so both sparse
        // and dense changes occur.
        const uint32_t keep = random() % 100;
        for (size_t k = 0; k < allIds.size(); ++k) {
            if (random() % 100 >= keep) continue;
            if (random() % 20 == 0) things[k]->link += 1;
            current.push_back(allIds[k]);
            objects.push_back({allIds[k], things[k].get()});
            // A changed link counts only for an object that was also in the previous round; a
            // newcomer with a new link simply appears.
            if (std::binary_search(previous.begin(), previous.end(), allIds[k]) &&
                things[k]->link != previousLinks[k])
                relinked.push_back(allIds[k]);
        }
        Step(objects);
        std::vector<int32_t> appeared, vanished;
        std::set_difference(current.begin(), current.end(), previous.begin(), previous.end(),
                            std::back_inserter(appeared));
        std::set_difference(previous.begin(), previous.end(), current.begin(), current.end(),
                            std::back_inserter(vanished));
        std::vector<int32_t> reportedAppeared, reportedVanished;
        // The objects keep the default kind, so no marks are recorded and whatever is not 'a' is a
        // vanish.
        for (const Report& r : recorder.reports)
            (r.what == 'a' ? reportedAppeared : reportedVanished).push_back(r.id);
        std::vector<int32_t> expectedAppeared, expectedVanished;
        // A relinked id is in both rounds and so in neither difference; the union adds it to both
        // lists and keeps them sorted.
        std::set_union(appeared.begin(), appeared.end(), relinked.begin(), relinked.end(),
                       std::back_inserter(expectedAppeared));
        std::set_union(vanished.begin(), vanished.end(), relinked.begin(), relinked.end(),
                       std::back_inserter(expectedVanished));
        ASSERT_EQ(reportedAppeared, expectedAppeared) << round;
        ASSERT_EQ(reportedVanished, expectedVanished) << round;
        previous = current;
        for (size_t k = 0; k < allIds.size(); ++k)
            previousLinks[k] = things[k]->link;
    }
}

class EntityGridPropTest : public test::LoosePropTest {
protected:
    EntityGridPropTest() {
        InitEntityGrid(grid, 200);
        grid.listener = &recorder;
    }
    void Step() {
        ClearEntityGrid(grid);
        AddLoosePropsToEntityGrid(grid, *pool);
        recorder.reports.clear();
        ReportEntityGridChanges(grid, &recorder);
    }
    EntityGrid grid;
    Recorder recorder;
};

TEST_F(EntityGridPropTest, PropsOfFiftyKilogramsAreRegisteredAndARecycledOneIsNew) {
    AddCrateDef();
    Finish();
    const float masses[] = {49.9f, 50.0f, 80.0f, 80.0f};
    for (const float mass : masses) {
        LooseProp* prop = SpawnPiece();
        // Must precede SetMass, since the copy gives the body a mass of its own.
        CopyObjectStateToBody(*prop);
        prop->body.SetMass(mass);
    }
    // Slot 3 weighs enough at 80 kg, so only its disabled body keeps it out. Slot 0 fails by
    // weight at 49.9 kg, while exactly 50 kg is accepted.
    pool->LooseProps[3].body.enabled = 0;
    Step();
    const std::vector<Report> expected = {{'a', kEntityLooseProp + 1, &pool->LooseProps[1]},
                                          {'a', kEntityLooseProp + 2, &pool->LooseProps[2]}};
    EXPECT_EQ(recorder.reports, expected);
    Step();
    EXPECT_TRUE(recorder.reports.empty());
    // Fill the pool (the new pieces weigh nothing yet); the next spawns
    // recycle slot 0, then slot 1.
    while (pool->LoosePropCount < kMaxLooseProps)
        SpawnPiece();
    SpawnPiece();
    LooseProp* recycled = SpawnPiece();
    ASSERT_EQ(recycled, &pool->LooseProps[1]);
    CopyObjectStateToBody(*recycled);  // 100 kg
    ClearEntityGrid(grid);
    AddLoosePropsToEntityGrid(grid, *pool);
    recorder.reports.clear();
    ReportEntityGridChanges(grid, &recorder);
    // Slot 0's new prop has no mass yet; slot 1's is a new object.
    const std::vector<Report> renewed = {{'v', kEntityLooseProp + 1, recycled},
                                         {'a', kEntityLooseProp + 1, recycled}};
    EXPECT_EQ(recorder.reports, renewed);
}

}  // namespace
}  // namespace bm
