// A check of a reported path's steps against the painted obstacle discs, kept in the batch until
// the tools share one path audit.
#pragma once

#include <cstdint>
#include <cstdio>

#include "driver/pipeline.h"

/// The number of steps of the result's path (start to goal) whose move's swept points, placed
/// at the step's start node, are not all inside the map and on free cells; a step that is no
/// move of its class counts too. The result must hold its tables and swept-path point lists
/// (keep_tables and keep_swept_points); -1 when the discs cannot be indexed (a message on err).
int64_t colliding_path_steps(const pipeline_result_t& result, FILE* err);
