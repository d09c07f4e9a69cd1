#pragma once
// The car preview's loading: the description of a car to show, the loader
// that loads one such car off the main thread, and the queue of loaders that
// wait for the loading thread.
//
// The program runs at most one loading thread at a time: a loader starts its
// thread only at the head of its queue and while LoaderBusy (race/
// race_loader.h) is clear, sets the flag before the thread starts, and the
// thread clears it as its last action. The race loader waits for the flag the
// same way, so a race load and a preview load never overlap.
//
// A loaded car is handed over as a handle (the record itself never moves), so
// the car's references into itself (its data row, its body's owner and
// wheels) stay valid in the new owner. The trailer type of a car that tows
// one is loaded with it and handed over the same way; the preview couples
// the trailer itself. Neither touches the race's trailer tables: a preview
// car's own trailer index stays -1.
//
// Thread rule: everything here runs on the main thread except the source's
// Load, which runs on the loading thread. That thread reads the loader's
// description and fills the loader's car record; the main thread touches
// neither until it has seen the thread's result.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <thread>

namespace bm {

class TextDatabase;
class Texture;
struct Car;
struct TrailerType;

// One car as a preview shows it.
struct CarDescription {
    int32_t CarId = -1;        // column of the car table; -1 no car
    int32_t PaintIndex = -1;   // paint variant 0 ... 9; -1 the car's default paint
    int32_t DriverNumber = 0;  // driver model 0 ... 11
    char VinylName[32] = "none";
    char RimName[32] = "none";
};

// A description that shows no car (ids -1, driver 0, both names "none").
CarDescription ClearedCarDescription();
// Every field equal (the names as strings).
[[nodiscard]] bool IsSameCar(const CarDescription& a, const CarDescription& b);

// Where preview cars come from.
class PreviewCarSource {
public:
    virtual ~PreviewCarSource() = default;
    // On the loading thread: loads the described car into the record (fresh
    // or unloaded) and the trailer type it tows into the type record (left
    // without a model when it tows none, or when its trailer does not load:
    // the car then shows alone); false when the car does not load.
    [[nodiscard]] virtual bool Load(const CarDescription& description, Car& car, TrailerType& trailer) = 0;
    // On the main thread: gives back everything Load took, also after a
    // failed Load; nothing for records that hold nothing.
    virtual void Unload(Car& car, TrailerType& trailer) = 0;
};

// The cars of the front end's car tables, loaded by the car loader as cars
// outside any race (no race slot, no physics world).
class DatabaseCarSource final : public PreviewCarSource {
public:
    explicit DatabaseCarSource(const TextDatabase& database, Texture* sharedShadow = nullptr)
        : database_(&database), sharedShadow_(sharedShadow) {}
    [[nodiscard]] bool Load(const CarDescription& description, Car& car, TrailerType& trailer) override;
    void Unload(Car& car, TrailerType& trailer) override;

private:
    const TextDatabase* database_;
    Texture* sharedShadow_;
};

enum class PreviewLoadState : int32_t { Idle = 0, Queued = 1, Loading = 2, Loaded = 3, Failed = 4 };

class CarPreviewLoader;

// The loaders waiting for the loading thread, in request order; only the
// head may start. The front end owns one for the whole program.
class PreviewLoadQueue {
public:
    [[nodiscard]] bool Empty() const { return waiting_.empty(); }
    [[nodiscard]] CarPreviewLoader* Head() const { return waiting_.empty() ? nullptr : waiting_.front(); }
    void Append(CarPreviewLoader* loader) { waiting_.push_back(loader); }
    void Remove(const CarPreviewLoader* loader);
    [[nodiscard]] size_t Size() const { return waiting_.size(); }
    // With this on, a loader that starts its thread waits for it before it
    // goes on, so that a car is shown after the same frames on any machine
    // (the scripted runs, which load their races on the main thread too).
    void WaitForLoads(bool on) { waitForLoads_ = on; }
    [[nodiscard]] bool WaitsForLoads() const { return waitForLoads_; }

private:
    std::deque<CarPreviewLoader*> waiting_;
    bool waitForLoads_ = false;
};

// One car being loaded for a preview. Idle -> Queued -> Loading -> Loaded or
// Failed; a loaded car is taken (back to Idle) or thrown away by Cancel. A
// running load is never interrupted: whatever would end it waits for it.
class CarPreviewLoader {
public:
    CarPreviewLoader(PreviewLoadQueue& queue, PreviewCarSource& source);
    // Cancels (waiting for a running load).
    ~CarPreviewLoader();
    CarPreviewLoader(const CarPreviewLoader&) = delete;
    CarPreviewLoader& operator=(const CarPreviewLoader&) = delete;

    // Asks for a car. The same car again changes nothing; another car while
    // queued keeps the place in the queue; another car while loading waits
    // for that load, throws its car away and queues again; a loaded or
    // failed car is thrown away first. Starts at once when nothing else
    // waits or loads.
    void Request(const CarDescription& description);
    // Starts the thread (queued, at the head, LoaderBusy clear) or takes its
    // result (loading, thread ended); the state after the step.
    PreviewLoadState Poll();
    // Moves a loaded car and its trailer type into the handles (whatever
    // they held must have been unloaded) and goes back to Idle; false and
    // nothing changed unless the state is Loaded (a failed loader stays
    // Failed).
    [[nodiscard]] bool TakeCar(std::unique_ptr<Car>& car, std::unique_ptr<TrailerType>& trailer);
    // Back to Idle: out of the queue, a running load waited for (polling in
    // 10 ms steps), a loaded or failed car unloaded.
    void Cancel();

    [[nodiscard]] PreviewLoadState State() const { return state_; }
    [[nodiscard]] const CarDescription& Description() const { return description_; }

private:
    void Start();
    void JoinThread();

    PreviewLoadQueue* queue_;
    PreviewCarSource* source_;
    CarDescription description_ = ClearedCarDescription();
    std::unique_ptr<Car> car_;
    std::unique_ptr<TrailerType> trailer_;
    std::thread thread_;
    // The thread's result (Loaded or Failed as an integer), -1 while it runs.
    std::atomic<int32_t> result_{-1};
    PreviewLoadState state_ = PreviewLoadState::Idle;
};

}  // namespace bm
