/*
 * Loads one car and its trailer type for a preview on a background thread, while the main thread
 * drives everything through a small state machine. Request puts the loader in the shared queue,
 * Poll starts the thread when the loader is at the head and LoaderBusy is clear, and a later Poll
 * collects the result. TakeCar then hands the records over, or Cancel unloads them. While a load
 * runs, the description and both records belong to the thread; the main thread touches them again
 * only after joining it.
 */
#include "frontend/preview/car_preview_loader.h"

#include <algorithm>
#include <cstring>

#include "race/race_info.h"
#include "race/race_loader.h"
#include "vehicles/car.h"
#include "vehicles/trailers.h"

namespace bm {

namespace {

constexpr char kNoName[] = "none";
// The number plate every preview car wears.
constexpr char kPreviewPlate[] = "LQ-ZR4820";

// A description's add-on name as the car set-up takes it: "none" is no
// add-on (an empty name).
void CopySetupName(char (&to)[kSetupTextSize], const char (&from)[32]) {
    // Zeroing the whole target first means the copied name always ends in a terminator, as at most
    // size minus one characters are written. The comparison includes the terminator of "none", so
    // "none" gives an empty name while "none2" is copied as it stands.
    std::memset(to, 0, sizeof to);
    if (std::strncmp(from, kNoName, sizeof from) == 0) return;
    const size_t length = strnlen(from, sizeof from);
    std::memcpy(to, from, std::min(length, sizeof to - 1));
}

}  // namespace

CarDescription ClearedCarDescription() {
    return CarDescription{};
}

bool IsSameCar(const CarDescription& a, const CarDescription& b) {
    // Paint is compared as given: -1 (default paint) and 0 differ even for a car whose default is
    // paint 0. Bytes behind a name's terminator do not count.
    return a.CarId == b.CarId && a.PaintIndex == b.PaintIndex && a.DriverNumber == b.DriverNumber &&
           std::strncmp(a.VinylName, b.VinylName, sizeof a.VinylName) == 0 &&
           std::strncmp(a.RimName, b.RimName, sizeof a.RimName) == 0;
}

// ---- DatabaseCarSource ----------------------------------------------------------------

bool DatabaseCarSource::Load(const CarDescription& description, Car& car, TrailerType& trailer) {
    CarSetup setup;
    setup.CarId = description.CarId;
    setup.Colour = description.PaintIndex;
    setup.Model = description.DriverNumber;
    std::memcpy(setup.PlateText, kPreviewPlate, sizeof kPreviewPlate);
    CopySetupName(setup.VinylName, description.VinylName);
    CopySetupName(setup.RimName, description.RimName);
    CarLoadContext context;
    context.Database = database_;
    context.SharedShadow = sharedShadow_;
    if (!car.Load(-1, setup, context)) return false;
    // The trailer the car's data names; a type that does not load leaves
    // the car without one (its load cleans up after itself).
    if (car.CarData.TrailerName[0] != '\0')
        static_cast<void>(trailer.Load(car.CarData.TrailerName, sharedShadow_));
    return true;
}

void DatabaseCarSource::Unload(Car& car, TrailerType& trailer) {
    car.FreeAssets();
    car.Reset();
    trailer.Release();
    trailer = TrailerType{};
}

// ---- PreviewLoadQueue -----------------------------------------------------------------

void PreviewLoadQueue::Remove(const CarPreviewLoader* loader) {
    // Keeps the order of the other loaders and does nothing for one that is not waiting.
    waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), loader), waiting_.end());
}

// ---- CarPreviewLoader -----------------------------------------------------------------

CarPreviewLoader::CarPreviewLoader(PreviewLoadQueue& queue, PreviewCarSource& source)
    : queue_(&queue),
      source_(&source),
      car_(std::make_unique<Car>()),
      trailer_(std::make_unique<TrailerType>()) {}

CarPreviewLoader::~CarPreviewLoader() {
    Cancel();
}

void CarPreviewLoader::Request(const CarDescription& description) {
    // 1. The same car queued, loading or loaded.
    if (state_ != PreviewLoadState::Idle && IsSameCar(description_, description)) return;
    // 2. Another car: a load in flight or done goes first.
    if (state_ == PreviewLoadState::Loading || state_ == PreviewLoadState::Loaded ||
        state_ == PreviewLoadState::Failed)
        Cancel();
    // 3., 4. A queued loader keeps its place and loads the new car.
    description_ = description;
    // Only Idle or Queued can reach this point. A queued loader has no thread yet, so overwriting
    // its description was enough: asked for car 3 and then car 5, it loads only car 5.
    if (state_ != PreviewLoadState::Idle) return;
    // 5., 6.
    const bool nothingWaited = queue_->Empty();
    queue_->Append(this);
    state_ = PreviewLoadState::Queued;
    if (nothingWaited && LoaderBusy.load(std::memory_order_acquire) == 0) Poll();
}

PreviewLoadState CarPreviewLoader::Poll() {
    if (state_ == PreviewLoadState::Queued) {
        // A loader behind the head stays Queued however often it is polled, so each waiting loader
        // has to be polled or cancelled for the ones behind it to get their turn.
        if (LoaderBusy.load(std::memory_order_acquire) == 0 && queue_->Head() == this) Start();
    } else if (state_ == PreviewLoadState::Loading) {
        const int32_t result = result_.load(std::memory_order_acquire);
        // -1 means the thread is still running; 3 or 4 is the final state, Loaded or Failed. The
        // join is short, because only the clearing of LoaderBusy follows the result.
        if (result >= 0) {
            JoinThread();
            state_ = static_cast<PreviewLoadState>(result);
        }
    }
    return state_;
}

void CarPreviewLoader::Start() {
    queue_->Remove(this);
    // Set here and not inside the thread, so that no other loader polled before the thread gets
    // going can start a second one.
    LoaderBusy.store(1, std::memory_order_release);
    result_.store(-1, std::memory_order_relaxed);
    state_ = PreviewLoadState::Loading;
    thread_ = std::thread([this] {
        const bool loaded = source_->Load(description_, *car_, *trailer_);
        const auto result =
            static_cast<int32_t>(loaded ? PreviewLoadState::Loaded : PreviewLoadState::Failed);
        // The result first: whoever sees the flag clear finds it.
        result_.store(result, std::memory_order_release);
        LoaderBusy.store(0, std::memory_order_release);
    });
    // After this join the result is certain to be stored, so the state skips Loading and is Loaded
    // or Failed when Start returns.
    if (queue_->WaitsForLoads()) {
        JoinThread();
        state_ = static_cast<PreviewLoadState>(result_.load(std::memory_order_acquire));
    }
}

void CarPreviewLoader::JoinThread() {
    // Joining also leaves thread_ empty for the next Start; assigning to a std::thread that is
    // still joinable would end the program.
    if (thread_.joinable()) thread_.join();
}

bool CarPreviewLoader::TakeCar(std::unique_ptr<Car>& car, std::unique_ptr<TrailerType>& trailer) {
    if (state_ != PreviewLoadState::Loaded) return false;
    car = std::move(car_);
    // Fresh records replace the ones given away, because Start and Cancel dereference both handles
    // without a check.
    car_ = std::make_unique<Car>();
    trailer = std::move(trailer_);
    trailer_ = std::make_unique<TrailerType>();
    state_ = PreviewLoadState::Idle;
    return true;
}

void CarPreviewLoader::Cancel() {
    switch (state_) {
        case PreviewLoadState::Idle:
            return;
        case PreviewLoadState::Queued:
            // No thread has run for a queued request, so there is nothing to unload.
            queue_->Remove(this);
            state_ = PreviewLoadState::Idle;
            return;
        case PreviewLoadState::Loading:
            // The load is never interrupted: wait for its end.
            JoinThread();
            break;
        case PreviewLoadState::Loaded:
        case PreviewLoadState::Failed:
            break;
    }
    // Reached after a failed load too, since that may have filled part of the records; unloading
    // makes them ready for the next Load.
    source_->Unload(*car_, *trailer_);
    state_ = PreviewLoadState::Idle;
}

}  // namespace bm
