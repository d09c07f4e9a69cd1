#include "vehicles/trailers.h"

namespace bm {

const TrailerType* AcquireTrailerType(const char*) {
    return nullptr;
}

}  // namespace bm
