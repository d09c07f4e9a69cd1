#include "platform/config.h"

namespace bm {

int32_t Xres = 800;
int32_t Yres = 600;

}  // namespace bm
