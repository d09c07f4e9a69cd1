#pragma once
// The loose props' records of the loaded models (PropModel and PropNode of
// physics/level_tables.h), built from the model table: for each slot the
// alternative ("_kp") model where one is loaded, else the model; its box,
// radius and object value, and per node its box, radius, value share,
// collision group and place in the model (the node tree composed).
//
// The race load builds them after the models are loaded and hands them to
// the physics with the level tables (LevelTables::PropModels and
// PropNodes); they must stay unchanged until the level is cleared.
//
// Thread rule: as the model table (the race loading thread).

#include <cstdint>
#include <span>
#include <vector>

#include "physics/level_tables.h"

namespace bm {

struct Model;

struct PropModelTables {
    std::vector<PropModel> models;  // one per slot of the table
    std::vector<PropNode> nodes;
};

// Fills the tables from the slots (null: empty) and their alternatives (the
// same length, or empty: none).
void BuildPropModelTables(std::span<Model* const> models, std::span<Model* const> alternatives,
                          PropModelTables& out);

}  // namespace bm
