// The car preview's loader: one load per car, the queue in request order, a
// running load waited for and never cut short, the loading flag shared with
// the race loader, and preview loads of written cars.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frontend/preview/car_preview_loader.h"
#include "frontend/preview/car_preview_widget.h"
#include "frontend/ui/ui_root.h"
#include "platform/text/text_database.h"
#include "race/race_loader.h"
#include "tests/support/car_writers.h"
#include "tests/support/ds_writer.h"
#include "tests/support/trailer_writers.h"
#include "tests/world/model_fixture.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm::test {
namespace {

// Tests the car preview's loading from the request up to the posed car on screen. The first group
// drives CarPreviewLoader objects that share one PreviewLoadQueue and a gated fake source, so a
// test decides when a load may end and can then read what was started, finished and given back.
// The second group loads written car and trailer folders through DatabaseCarSource and checks the
// resulting records, the release of resources and the preview widget. Both groups watch the global
// LoaderBusy flag, which is 1 while a load runs and must be 0 again after every test.
constexpr int32_t kFailingCar = 99;

// Paint is part of the description, so the same car id with another paint counts as a different
// request.
CarDescription Described(int32_t carId, int32_t paint = 0) {
    CarDescription description;
    description.CarId = carId;
    description.PaintIndex = paint;
    return description;
}

// A source whose loads wait at a gate until the test opens it; a loaded car
// carries its car id in its body model slot.
class GatedSource final : public PreviewCarSource {
public:
    // Runs on the loading thread. The start is recorded before the wait and the finish after it,
    // so a test can tell a load that is held from one that is done. The wait releases the mutex,
    // which lets the test thread call Open or read the lists meanwhile.
    bool Load(const CarDescription& description, Car& car, TrailerType&) override {
        std::unique_lock<std::mutex> lock(mutex_);
        started_.push_back(description.CarId);
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        finished_.push_back(description.CarId);
        // The slot is filled for the failing car too, so a failed load still leaves something that
        // has to be given back.
        car.ModelIndex = description.CarId;
        return description.CarId != kFailingCar;
    }
    // Records a car once: the slot is set to -1 afterwards, so a second call for the same car adds
    // nothing to the list.
    void Unload(Car& car, TrailerType&) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (car.ModelIndex >= 0) unloaded_.push_back(car.ModelIndex);
        car.ModelIndex = -1;
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        // One condition variable serves two different waits, the load's for the gate and the
        // test's for a start count, so both sides wake everyone and let the predicates decide. The
        // gate never closes again; later loads pass straight through.
        changed_.notify_all();
    }
    // Counts starts since the source was made, finished ones included, and returns at once if the
    // count is already reached. It has no time limit, so a load that is never started hangs the
    // test.
    void WaitForStarts(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return started_.size() >= count; });
    }
    // This and the two getters below return a copy made under the lock, because a loading thread
    // may still append to the list.
    std::vector<int32_t> Started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return started_;
    }
    std::vector<int32_t> Finished() {
        std::lock_guard<std::mutex> lock(mutex_);
        return finished_;
    }
    std::vector<int32_t> Unloaded() {
        std::lock_guard<std::mutex> lock(mutex_);
        return unloaded_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    std::vector<int32_t> started_;
    std::vector<int32_t> finished_;
    std::vector<int32_t> unloaded_;
};

// Polls until the loader has left Loading (and Queued).
PreviewLoadState Settle(CarPreviewLoader& loader) {
    for (;;) {
        const PreviewLoadState state = loader.Poll();
        if (state != PreviewLoadState::Loading && state != PreviewLoadState::Queued) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

class PreviewLoaderTest : public ::testing::Test {
protected:
    // The flag is global, so a value left by an earlier test must not leak into this one. Loaders
    // are locals of the test bodies and are destroyed before TearDown looks at the flag.
    void SetUp() override { LoaderBusy.store(0); }
    void TearDown() override { EXPECT_EQ(LoaderBusy.load(), 0) << "no loading thread left running"; }

    PreviewLoadQueue queue_;
    GatedSource source_;
};

TEST_F(PreviewLoaderTest, TheSameCarLoadsOnce) {
    source_.Open();
    CarPreviewLoader loader(queue_, source_);
    loader.Request(Described(1));
    // The gate is open, so the thread may already be through; the state still reads Loading
    // because the end is only noticed by a poll.
    EXPECT_EQ(loader.State(), PreviewLoadState::Loading) << "nothing waited: the load starts at once";
    loader.Request(Described(1));
    EXPECT_EQ(Settle(loader), PreviewLoadState::Loaded);
    loader.Request(Described(1));
    EXPECT_EQ(loader.State(), PreviewLoadState::Loaded);
    EXPECT_EQ(source_.Started(), std::vector<int32_t>{1});

    std::unique_ptr<Car> shown;
    std::unique_ptr<TrailerType> trailer;
    ASSERT_TRUE(loader.TakeCar(shown, trailer));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ModelIndex, 1);
    EXPECT_EQ(loader.State(), PreviewLoadState::Idle);
    EXPECT_FALSE(loader.TakeCar(shown, trailer)) << "nothing left to take";
    // A taken car belongs to the caller, so the loader must not give it back to the source.
    EXPECT_TRUE(source_.Unloaded().empty());
}

// A queue that waits for its loads: the request that starts a load, or the
// poll that starts a queued one, returns with the car loaded or failed.
TEST_F(PreviewLoaderTest, AQueueThatWaitsForItsLoadsHasTheCarAtOnce) {
    source_.Open();
    queue_.WaitForLoads(true);
    CarPreviewLoader loader(queue_, source_);
    loader.Request(Described(1));
    EXPECT_EQ(loader.State(), PreviewLoadState::Loaded);
    EXPECT_EQ(LoaderBusy.load(), 0);
    // Even a waiting queue does not block on the race loader: the request is queued, and the load
    // runs inside the poll made after the flag is cleared.
    LoaderBusy.store(1);  // the race loader's thread runs
    loader.Request(Described(kFailingCar));
    EXPECT_EQ(loader.State(), PreviewLoadState::Queued);
    LoaderBusy.store(0);
    EXPECT_EQ(loader.Poll(), PreviewLoadState::Failed);
    EXPECT_EQ(source_.Finished(), (std::vector<int32_t>{1, kFailingCar}));
}

TEST_F(PreviewLoaderTest, AQueuedRequestLoadsTheLastCarInItsFirstPlace) {
    CarPreviewLoader first(queue_, source_);
    CarPreviewLoader second(queue_, source_);
    CarPreviewLoader third(queue_, source_);
    first.Request(Described(1));
    // Makes sure car 1 holds the loading flag at the gate before the others ask, so both are
    // queued behind it.
    source_.WaitForStarts(1);
    second.Request(Described(2));
    third.Request(Described(3));
    // Replaces car 2 by car 4 without moving the loader to the back. Car 2 was never started,
    // which is why the starts end as 1, 4, 3.
    second.Request(Described(4));
    EXPECT_EQ(second.State(), PreviewLoadState::Queued);
    EXPECT_EQ(queue_.Head(), &second) << "the second loader keeps its place";
    // The loader whose load is running is no longer in the queue; only second and third count.
    EXPECT_EQ(queue_.Size(), 2u);
    EXPECT_EQ(second.Poll(), PreviewLoadState::Queued) << "the first one still loads";
    source_.Open();
    EXPECT_EQ(Settle(first), PreviewLoadState::Loaded);
    // The flag is free here, yet third must not overtake second. For the same reason second is
    // settled before third.
    EXPECT_EQ(third.Poll(), PreviewLoadState::Queued) << "only the head of the queue starts";
    EXPECT_EQ(Settle(second), PreviewLoadState::Loaded);
    EXPECT_EQ(Settle(third), PreviewLoadState::Loaded);
    EXPECT_EQ(source_.Started(), (std::vector<int32_t>{1, 4, 3}));
}

TEST_F(PreviewLoaderTest, ALoadingCarIsWaitedForNeverCutShort) {
    CarPreviewLoader loader(queue_, source_);
    loader.Request(Described(1));
    source_.WaitForStarts(1);
    // The next request blocks this thread until car 1 is loaded, so the gate has to be opened from
    // another thread. The delay gives the request time to reach its wait while the gate is still
    // shut.
    std::thread opener([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        source_.Open();
    });
    loader.Request(Described(2));  // waits for the first load to end
    opener.join();
    // Only the front is compared, since car 2 may or may not have finished by now.
    EXPECT_EQ(source_.Finished().front(), 1) << "the first load ran to its end";
    EXPECT_EQ(source_.Unloaded(), std::vector<int32_t>{1}) << "and its car was thrown away";
    EXPECT_EQ(Settle(loader), PreviewLoadState::Loaded);
    std::unique_ptr<Car> shown;
    std::unique_ptr<TrailerType> trailer;
    ASSERT_TRUE(loader.TakeCar(shown, trailer));
    EXPECT_EQ(shown->ModelIndex, 2);
}

TEST_F(PreviewLoaderTest, AFailedCarStaysFailedUntilAnotherIsAskedFor) {
    source_.Open();
    CarPreviewLoader loader(queue_, source_);
    loader.Request(Described(kFailingCar));
    EXPECT_EQ(Settle(loader), PreviewLoadState::Failed);
    std::unique_ptr<Car> shown;
    std::unique_ptr<TrailerType> trailer;
    EXPECT_FALSE(loader.TakeCar(shown, trailer));
    EXPECT_EQ(shown, nullptr);
    EXPECT_EQ(loader.State(), PreviewLoadState::Failed);
    loader.Request(Described(kFailingCar));
    EXPECT_EQ(loader.State(), PreviewLoadState::Failed) << "the same car is not loaded again";
    loader.Request(Described(5));
    EXPECT_EQ(Settle(loader), PreviewLoadState::Loaded);
    EXPECT_EQ(source_.Started(), (std::vector<int32_t>{kFailingCar, 5}));
    // The source had filled the model slot with 99 before it reported failure; this shows the
    // loader unloads after a failed load too.
    EXPECT_EQ(source_.Unloaded(), std::vector<int32_t>{kFailingCar}) << "what the failed load took went back";
}

TEST_F(PreviewLoaderTest, ThePreviewAndTheRaceLoaderTakeTurns) {
    LoaderBusy.store(1);  // a race load runs
    CarPreviewLoader loader(queue_, source_);
    loader.Request(Described(1));
    EXPECT_EQ(loader.State(), PreviewLoadState::Queued);
    EXPECT_EQ(loader.Poll(), PreviewLoadState::Queued);
    LoaderBusy.store(0);  // the race load ended
    // Clearing the flag starts nothing by itself; the queued loader takes its turn at its next
    // poll.
    EXPECT_EQ(loader.Poll(), PreviewLoadState::Loading);
    source_.WaitForStarts(1);
    EXPECT_EQ(LoaderBusy.load(), 1) << "a race load now waits for the preview";
    source_.Open();
    EXPECT_EQ(Settle(loader), PreviewLoadState::Loaded);
    EXPECT_EQ(LoaderBusy.load(), 0);
}

TEST_F(PreviewLoaderTest, ACancelTakesTheLoaderOutOfTheQueue) {
    CarPreviewLoader first(queue_, source_);
    first.Request(Described(1));
    source_.WaitForStarts(1);
    {
        // The inner scope destroys this loader while it is still queued. Staying in the queue
        // would leave a dangling pointer at the head and block the loaders behind it.
        CarPreviewLoader second(queue_, source_);
        second.Request(Described(2));
        EXPECT_EQ(queue_.Size(), 1u);
    }
    EXPECT_TRUE(queue_.Empty()) << "a destroyed loader leaves the queue";
    // The gate opens before the cancel, because a running load is waited for and a shut gate would
    // hold it up for ever.
    source_.Open();
    first.Cancel();
    EXPECT_EQ(first.State(), PreviewLoadState::Idle);
    EXPECT_EQ(source_.Started(), std::vector<int32_t>{1});
    EXPECT_EQ(source_.Unloaded(), std::vector<int32_t>{1});
}

// ---- Preview loads of written cars --------------------------------------------------

class PreviewCarLoadTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        LoaderBusy.store(0);
        DsWriter ds;
        AddCarTableRows(ds, CarTableValues{});
        // Car 2 tows the box trailer, car 3 a trailer whose folder is not
        // there; both are the same car otherwise.
        for (const auto& [id, trailer] : {std::pair<int32_t, const char*>{2, "Box"}, {3, "Missing"}}) {
            CarTableValues towing;
            towing.carId = id;
            towing.trailerName = trailer;
            AddCarTableRows(ds, towing);
        }
        ASSERT_TRUE(database_.Read(ds.Build()));
    }
    void TearDown() override {
        // Gives back a car that a test took and still holds, before the base fixture's TearDown.
        // TakeCar fills both pointers together, so a car implies a trailer record.
        if (shown_ != nullptr) source_.Unload(*shown_, *shownTrailer_);
        shown_.reset();
        EXPECT_EQ(LoaderBusy.load(), 0);
        ModelTest::TearDown();
    }
    void WriteCar(const CarBodyLook& look) {
        // The rows for cars 1, 2 and 3 differ in id and trailer only, so this one folder serves
        // them all.
        for (const CarFile& file : CarFolderFiles("Kestrel", look))
            dir.Write(file.path, file.bytes);
    }
    void WriteTrailer() {
        for (const CarFile& file : TrailerFolderFiles("Box"))
            dir.Write(file.path, file.bytes);
    }

    TextDatabase database_;
    // Built from the database, so it is declared after it and destroyed before it.
    DatabaseCarSource source_{database_};
    PreviewLoadQueue queue_;
    std::unique_ptr<Car> shown_;
    std::unique_ptr<TrailerType> shownTrailer_;
};

TEST_F(PreviewCarLoadTest, ASixWheelCarHasItsThirdAxleBetweenTheOthers) {
    CarBodyLook look;
    look.rigs = 0;
    look.thirdAxle = true;
    WriteCar(look);
    CarPreviewLoader loader(queue_, source_);
    loader.Request(Described(1));
    ASSERT_EQ(Settle(loader), PreviewLoadState::Loaded);
    ASSERT_TRUE(loader.TakeCar(shown_, shownTrailer_));
    const Car& car = *shown_;
    EXPECT_GE(car.ModelIndex, 0);
    EXPECT_LT(car.Body.nodeIndex, 0) << "a preview car stays out of every world";
    // The handed-over record kept its place: its references into itself hold.
    EXPECT_EQ(car.Body.wheels, car.Wheels);
    // Both pointers lead into the record itself; copying or moving the Car while handing it over
    // would leave them pointing at the old one.
    EXPECT_EQ(car.Body.ownerRecord, &car);
    ASSERT_EQ(car.WheelCount, 6);
    const CarData& d = car.CarData;
    // The third axle's place between the rear axle (0) and the front axle (1). Halfway gives 0.5,
    // and the expected attachment is then the plain average of the front and rear wheels.
    const float t = (car.ThirdAxleZ - d.ReifZposH) / (d.ReifZposV - d.ReifZposH);
    // Wheels 1 and 3 are both on the right, with positive x, so the loop mirrors x for the even
    // wheel. Table lengths are ten times the attachment's units, hence the factors of 0.1.
    const float front[3] = {car.Wheels[1].attachment.x, car.Wheels[1].attachment.y,
                            car.Wheels[1].attachment.z};
    const float rear[3] = {car.Wheels[3].attachment.x, car.Wheels[3].attachment.y,
                           car.Wheels[3].attachment.z};
    EXPECT_NEAR(front[2], kCarAxleFront * 0.1f, 1e-5f);
    EXPECT_NEAR(rear[2], kCarAxleRear * 0.1f, 1e-5f);
    for (int32_t w = 4; w < 6; ++w) {
        SCOPED_TRACE(w);
        const float side = w % 2 == 0 ? -1.0f : 1.0f;
        EXPECT_NEAR(car.Wheels[w].attachment.x, side * (front[0] * t + rear[0] * (1.0f - t)), 1e-5f);
        EXPECT_NEAR(car.Wheels[w].attachment.y, front[1] * t + rear[1] * (1.0f - t), 1e-5f);
        EXPECT_NEAR(car.Wheels[w].attachment.z, car.ThirdAxleZ * 0.1f, 1e-5f);
    }
    EXPECT_NEAR(car.Wheels[4].attachment.x, -kCarTrackHalf * 0.1f, 1e-5f) << "the left wheel";
}

TEST_F(PreviewCarLoadTest, ALoaderLeftInTheMiddleOfALoadGivesBackWhatItTook) {
    WriteCar(CarBodyLook{});
    // A page left at once, one left after a change of paint, one left after
    // the load: each gives back every model, texture and device resource
    // (the fixture counts them) and leaves no thread behind.
    for (int32_t step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        auto loader = std::make_unique<CarPreviewLoader>(queue_, source_);
        loader->Request(Described(1, 0));
        // Same car, other paint: a new description, so the first load is waited for, thrown away
        // and replaced.
        if (step >= 1) loader->Request(Described(1, 2));
        if (step == 2) {
            EXPECT_EQ(Settle(*loader), PreviewLoadState::Loaded);
        }
        // In the last round the car is loaded but was never taken, so the loader still owns it and
        // has to give it back itself.
        loader.reset();
        EXPECT_EQ(LoaderBusy.load(), 0);
        EXPECT_TRUE(queue_.Empty());
    }
}

TEST_F(PreviewCarLoadTest, ACarLoadsTheTrailerItsDataNames) {
    WriteCar(CarBodyLook{});
    WriteTrailer();
    struct Case {
        int32_t car;
        bool towed;
    };
    // No trailer named; the box trailer; a trailer that does not load (the
    // car still does, alone).
    const Case cases[] = {{1, false}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.car);
        CarPreviewLoader loader(queue_, source_);
        loader.Request(Described(c.car));
        ASSERT_EQ(Settle(loader), PreviewLoadState::Loaded);
        ASSERT_TRUE(loader.TakeCar(shown_, shownTrailer_));
        // The trailer record is handed over even when nothing is towed; a negative Model marks it
        // as empty.
        ASSERT_NE(shownTrailer_, nullptr);
        EXPECT_EQ(shownTrailer_->Model >= 0, c.towed);
        EXPECT_EQ(shownTrailer_->Collision != nullptr, c.towed);
        EXPECT_EQ(shown_->TrailerIndex, -1) << "the race's trailer tables are left alone";
        EXPECT_EQ(Trailers().TypeCount, 0);
        source_.Unload(*shown_, *shownTrailer_);
        EXPECT_EQ(shownTrailer_->Model, -1) << "the trailer's models went back with the car";
        // Already unloaded above; dropping the car keeps TearDown from unloading it a second time.
        shown_.reset();
    }
}

// The car page's preview of a car with a trailer: the trailer coupled behind
// the car, its wheels on the floor, both framed; the page left gives back
// every model, texture and device resource (the fixture counts them).
TEST_F(PreviewCarLoadTest, ThePreviewShowsTheTrailerCoupledBehindTheCar) {
    CarBodyLook look;
    look.hitch = true;
    WriteCar(look);
    WriteTrailer();
    UiRoot root;
    auto* top = new Widget(&root, nullptr);
    auto* preview = new CarPreviewWidget(top, queue_, source_, &database_);
    CarDescription wanted = Described(1);
    // With trailer, without, with again: the middle round shows that the old trailer is dropped,
    // the last that it can come back.
    for (int32_t car : {2, 1, 2}) {
        SCOPED_TRACE(car);
        wanted.CarId = car;
        preview->SetCar(wanted);
        // Update drives the loader and swaps the car in. The bound of 2000 rounds, at least 1 ms
        // each, turns a load that never arrives into a failed check instead of a hang.
        for (int step = 0; step < 2000 && !IsSameCar(preview->Shown(), wanted); ++step) {
            preview->Update(0.05f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(IsSameCar(preview->Shown(), wanted));
        ASSERT_NE(preview->ShownCar(), nullptr);
        const Car& shown = *preview->ShownCar();
        PreviewCarExtent alone;
        ASSERT_TRUE(PreviewExtentOf(shown, nullptr, &alone));
        if (car == 1) {
            EXPECT_EQ(preview->ShownTrailer(), nullptr);
            continue;
        }
        const Trailer* trailer = preview->ShownTrailer();
        ASSERT_NE(trailer, nullptr);
        EXPECT_EQ(trailer->World, nullptr) << "out of every world";
        // The extent reaches from the car's front to the trailer's rear.
        PreviewCarExtent both;
        ASSERT_TRUE(PreviewExtentOf(shown, trailer, &both));
        // How far the trailer's origin lies from the car's along z once the hitches meet, times
        // ten to match the extent's units. With a car hitch at -0.2 and a trailer hitch at 0.3 it
        // is -5, so a bed starting at -10 would end at -15.
        const float hitchOffset = (shown.TrailerHitch[2] - trailer->Type->Hitch[2]) * 10.0f;
        EXPECT_FLOAT_EQ(both.front, alone.front);
        EXPECT_FLOAT_EQ(both.rear, kTrailerBedMin[2] + hitchOffset);
        // Z grows towards the front, so the smaller rear value lies further back.
        EXPECT_LT(both.rear, alone.rear);
        EXPECT_GE(both.halfWidth, alone.halfWidth);
        // Posed: the two hitches meet, the trailer stands behind the car
        // and its wheels stand on the floor.
        // At three angles of the turntable.
        for (int turn = 0; turn < 3; ++turn, preview->Update(1.0f)) {
            SCOPED_TRACE(preview->Angle());
            // Each Update turns the table, so the pose is made again before positions are read.
            preview->PoseCar();
            const Vec3 carHitch = shown.Body.position +
                                  shown.Body.WorldOffset(Vec3{shown.TrailerHitch[0], shown.TrailerHitch[1],
                                                              shown.TrailerHitch[2]});
            // A hitch is stored relative to its own body, so each is rotated into the world and
            // added to that body's position before the two are compared.
            const Vec3 trailerHitch =
                trailer->Body.position +
                trailer->Body.WorldOffset(
                    Vec3{trailer->Type->Hitch[0], trailer->Type->Hitch[1], trailer->Type->Hitch[2]});
            EXPECT_NEAR(Length(carHitch - trailerHitch), 0.0f, 1e-3f);
            // The car's own backward direction, turned with it; comparing along this instead of
            // world z keeps the check valid at every angle.
            const Vec3 back = shown.Body.WorldOffset(Vec3{0.0f, 0.0f, -1.0f});
            EXPECT_GT(Dot(trailer->Body.position - shown.Body.position, back), 0.0f) << "behind the car";
            // Without wheels the loop below would pass without checking anything.
            ASSERT_GT(trailer->Body.wheelCount, 0);
            for (int32_t w = 0; w < trailer->Body.wheelCount; ++w) {
                const Wheel& wheel = trailer->WheelStore[w];
                // The floor is at height 0, so a wheel stands on it when its centre is exactly one
                // radius up.
                EXPECT_NEAR(wheel.centre.y, wheel.radius, 1e-3f) << "wheel " << w << " on the floor";
            }
        }
    }
    // Destroys the preview along with its parent, so its loader has to be finished before the flag
    // is read.
    Widget::Destroy(top);
    EXPECT_EQ(LoaderBusy.load(), 0);
}

}  // namespace
}  // namespace bm::test
