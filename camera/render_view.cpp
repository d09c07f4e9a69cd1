/*
 * Holds the HUD elements of each view in a doubly linked list and copies one view into another
 * without handing those elements over. An element enters a list through AttachTo or InsertAfter,
 * both of which first take it off its old list, and leaves through Detach, which its destructor
 * also runs. The lists own their elements: destroying a view or copying over its HUD screen with
 * AssignHudScreen deletes them, so elements must be allocated with new.
 */
#include "camera/render_view.h"

namespace bm {

HudElementLink::~HudElementLink() {
    Detach();
}

void HudElementLink::AttachTo(HudElementList& list) {
    Detach();
    list_ = &list;
    previous_ = list.last;
    next_ = nullptr;
    if (list.last != nullptr) {
        list.last->next_ = this;
    } else {
        list.first = this;
    }
    list.last = this;
    order_ = list.order;
}

// A null after puts the element at the front. Otherwise after must already be on this list and
// must not be the element itself, since Detach clears the element's links before after->next_ is
// read.
void HudElementLink::InsertAfter(HudElementList& list, HudElementLink* after) {
    Detach();
    list_ = &list;
    previous_ = after;
    next_ = after != nullptr ? after->next_ : list.first;
    if (after != nullptr) {
        after->next_ = this;
    } else {
        list.first = this;
    }
    if (next_ != nullptr) {
        next_->previous_ = this;
    } else {
        list.last = this;
    }
    order_ = list.order;
}

void HudElementLink::Detach() {
    if (list_ == nullptr) return;
    if (previous_ != nullptr) {
        previous_->next_ = next_;
    } else {
        list_->first = next_;
    }
    if (next_ != nullptr) {
        next_->previous_ = previous_;
    } else {
        list_->last = previous_;
    }
    list_ = nullptr;
    previous_ = next_ = nullptr;
}

void HudElementList::DeleteAll() {
    // Each deletion unlinks the element (the link's destructor), so the loop
    // ends with the list empty.
    while (first != nullptr)
        delete first;
}

int32_t HudElementList::Count() const {
    int32_t n = 0;
    for (const HudElementLink* e = first; e != nullptr; e = e->next())
        ++n;
    return n;
}

RenderView::RenderView() {
    hud.elements.first = nullptr;
    hud.elements.last = nullptr;
    hud.elements.order = 0;
}

RenderView::~RenderView() {
    hud.elements.DeleteAll();
}

RenderView& CopyCamera(const RenderView& source, RenderView& destination) {
    if (&source == &destination) return destination;
    destination = source;  // the HUD list stays the destination's own
    AssignHudScreen(destination.hud, source.hud);
    return destination;
}

void CopyHudScreen(HudScreen& destination, const HudScreen& source) {
    AssignHudScreen(destination, source);
}

void AssignHudScreen(HudScreen& destination, const HudScreen& source) {
    if (&source == &destination) return;
    destination.elements.DeleteAll();
    destination = source;
}

RenderView RaceViews[kRaceViewCount];
RenderView MapView;

void DeleteAllViewHudElements() {
    // The pass with i equal to kRaceViewCount stands for the map view, which lies outside the
    // array.
    for (int32_t i = 0; i <= kRaceViewCount; ++i) {
        HudElementList& list = (i < kRaceViewCount ? RaceViews[i] : MapView).hud.elements;
        list.DeleteAll();
        list.order = 0;
    }
}

int32_t ViewCount = 1;
int32_t LastCameraMode[5] = {-1, -1, -1, -1, -1};
int32_t CameraSetting[5] = {1, 1, 1, 1, 1};
bool CameraCutFlag = false;

}  // namespace bm
