#pragma once
// The data scripts of the generated pack's "stdstuff" folder: the view
// distances of the scene objects and the objects' values.

#include <string>

namespace bm::datapack {

// "stdstuff\ObjViewDists.lc": far and near distance in metres by object.
std::string ObjViewDistsScript();

// "stdstuff\ObjValues.lc": the value of an object by its model's name.
std::string ObjValuesScript();

}  // namespace bm::datapack
