#pragma once
// The vertex layouts and programs of the shader set, by render feature.
// Each feature's header names its layouts and programs with their slots and
// the pairs its passes bind; its .cpp holds the program texts and their
// constant tables, and render/programs/glsl.h the pieces they share.
// render/shader_set.cpp joins the features into the set.

#include "render/programs/effect_programs.h"
#include "render/programs/grass_programs.h"
#include "render/programs/level_programs.h"
#include "render/programs/model_programs.h"
#include "render/programs/post_programs.h"
#include "render/programs/screen_programs.h"
#include "render/programs/shadow_programs.h"
#include "render/programs/sky_programs.h"
