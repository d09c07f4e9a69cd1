#include "world/model_trees.h"

namespace bm {

TreeModelTable TreeModels;

}  // namespace bm
