#pragma once
// The car preview: one car on a turntable inside a page, lit like a
// showroom, with its mirror image on the floor. The page tells it which car
// to show; the widget loads that car through a preview loader, fades the
// old car out (0.5 s), swaps the cars while nothing shows and fades the new
// one in (0.5 s). It turns by itself at up to 0.5 rad/s and with the look
// input of a controller at up to 2 rad/s (the automatic turn resumes 0.5 s
// after the last manual input and reaches full speed a second later).
//
// A car that tows a trailer shows it coupled behind, its wheels on the
// floor. The camera keeps its direction (15 degrees down, along +z) and
// moves so that the bounding cylinder of car and trailer just fits the
// widget, whatever their size and the widget's aspect.
//
// Main thread only; its loader's thread never touches the widget's records.

#include <cstdint>
#include <memory>

#include "camera/render_view.h"
#include "frontend/preview/car_preview_loader.h"
#include "frontend/ui/widget.h"

namespace bm {

class CubeTexture;
class DepthSurface;
class RenderDevice;
class RenderTarget;
class RscImage;
class TextDatabase;
struct Car;
struct Trailer;
struct TrailerType;

// The space a car takes on the turntable (game units): the floor at y 0.
struct PreviewCarExtent {
    float halfWidth = 0.0f;    // the larger side of the box
    float height = 0.0f;       // the top above the floor the tyres stand on
    float front = 0.0f;        // largest z
    float rear = 0.0f;         // smallest z
    float floorOffset = 0.0f;  // the car's y on the turntable: tyre radius - wheel centre height
};

// The extent of a loaded car and of the trailer coupled to it (null: none),
// the trailer placed by the offset between the car's hitch and the
// trailer's; false without a body model.
[[nodiscard]] bool PreviewExtentOf(const Car& car, const Trailer* trailer, PreviewCarExtent* extent);

// The whole view's projection (horizontal extent = field width, vertical by
// the viewport's aspect) and frustum, then the camera moved along its own
// axes so that the bounding cylinder of the extent (around the vertical axis
// through the origin, from the floor to the top) lies inside every frustum
// plane and touches at least one.
void FitPreviewCamera(RenderView& view, const PreviewCarExtent& extent);

class CarPreviewWidget final : public Widget {
public:
    // Under the parent; loads through the queue from the source; the
    // database gives the cars' default paints (null: paint 0).
    CarPreviewWidget(Widget* parent, PreviewLoadQueue& queue, PreviewCarSource& source,
                     const TextDatabase* database);
    // Waits for a running load; unloads the shown car.
    ~CarPreviewWidget() override;
    CarPreviewWidget(const CarPreviewWidget&) = delete;
    CarPreviewWidget& operator=(const CarPreviewWidget&) = delete;

    // The off-screen target sized to the drawn rectangle and the camera;
    // false when the target cannot be made (the page then goes on without a
    // preview). Without a device the widget still loads and turns.
    [[nodiscard]] bool InitRendering();
    // The car to show; a negative car id is ignored; a negative paint is the
    // car's default paint.
    void SetCar(const CarDescription& description);

    bool Update(float dt) override;
    void Draw(PainterInterface& painter) override;

    // 0 ... 3: only that controller turns the car; -1: any.
    int32_t controllerSlot = -1;

    [[nodiscard]] const CarDescription& Shown() const { return shown_; }
    [[nodiscard]] const CarDescription& Wanted() const { return wanted_; }
    [[nodiscard]] float Fade() const { return fade_; }
    [[nodiscard]] float Angle() const { return angle_; }
    [[nodiscard]] const Car* ShownCar() const { return car_.get(); }
    // The shown car's trailer, coupled behind it; null when it tows none.
    [[nodiscard]] const Trailer* ShownTrailer() const;
    [[nodiscard]] const CarPreviewLoader* Loader() const { return loader_.get(); }
    [[nodiscard]] RenderView& View() { return view_; }
    // Turns the car for the next draw: its pose on the turntable at the
    // widget's angle (nothing without a body model).
    void PoseCar();

    static constexpr float kStartAngle = 3.6651917f;  // 7 pi / 6

    static constexpr int32_t kPreviewDrawOrder = 32;  // draw-list entries drawn at most

private:
    // The draw list's entries (in that order) into the current tile: the
    // mirror image at a quarter of full opacity, then the car.
    void RenderCar(RenderDevice& device, int32_t drawCount, const uint32_t* order);
    void UnloadShown();
    // Couples the shown car's trailer (when its type loaded) behind the car.
    void CoupleTrailer();
    // The trailer for the next draw: at the car's hitch, wheels on the floor.
    void PoseTrailer();
    [[nodiscard]] float TurnInput() const;

    PreviewLoadQueue* queue_;
    PreviewCarSource* source_;
    const TextDatabase* database_;
    std::unique_ptr<CarPreviewLoader> loader_;
    std::unique_ptr<Car> car_;
    std::unique_ptr<TrailerType> trailerType_;
    std::unique_ptr<Trailer> trailer_;  // its Type is null while nothing is coupled
    CarDescription shown_ = ClearedCarDescription();
    CarDescription wanted_ = ClearedCarDescription();
    RenderView view_;
    RenderTarget* target_ = nullptr;
    DepthSurface* depth_ = nullptr;
    RscImage* image_ = nullptr;
    CubeTexture* showroom_ = nullptr;  // the showroom's environment cube, or null
    float fade_ = 0.0f;
    float angle_ = 0.0f;
    float turnRamp_ = 1.0f;
};

}  // namespace bm
