/*
 * Defines the two tree tables, whose slots start out empty.
 */
#include "world/model_trees.h"

namespace bm {

TreeModelTable TreeModels;
TrxTreeModelTable TrxTreeModels;

}  // namespace bm
