// SPDX-License-Identifier: Apache-2.0
// The options that say what a run plans, shared by every front end that plans: --collision,
// --margin, --start, --goal and --goal-time. Each value is checked as it is read; a bad one is
// refused with one line naming the option and exit status 2, before anything is read.
#pragma once

#include <string>
#include <vector>

#include "cli/cli.h"
#include "input/problem_text.h"
#include "search/collision_mode.h"

namespace stplan::cli {

// The core's values that the plan options read and fill.
using core::collision_mode_t;
using core::problem_keys_t;
using core::problem_t;

// What the command line asked of a run.
struct plan_request_t {
  collision_mode_t collision = collision_mode_t::probes;
  double margin = 0;
  bool margin_given = false;
  problem_keys_t problem;  // the keys given on the command line; the rest from the folder
};

// Which of the options a front end takes.
struct plan_option_set_t {
  bool collision = true;  // --collision (a front end may read its own, as the batch does)
  bool margin = true;
};

/// The options of the set, to add to a program's list.
std::vector<cli_option_t> plan_options(plan_option_set_t set = {});

/// Reads option into request when it is one of the plan options: 1 when it is not one, -1 when
/// it was read, else the exit status (2) after the usage error.
int read_plan_option(const char* program, const cli_given_t& option, plan_request_t& request);

/// Reads the value of --collision into mode; -1 when it names a mode, else the usage error's
/// exit status after its message.
int read_collision_value(const char* program, const std::string& value, collision_mode_t& mode);

/// The checks across options once all are read (a margin asks for the full test); -1 to go on,
/// else the usage error's exit status. margin_allowed: the front end runs a full test (for the
/// batch: --collision=full or both).
int check_plan_request(const char* program, const plan_request_t& request, bool margin_allowed);

/// The problem of a data folder (a prefix of its file names): its problem.txt's keys (none when
/// there is no such file) with the request's over them. False after the file's fault, written
/// to err as "FOLDER/problem.txt:LINE: message".
bool folder_problem(const std::string& data_dir, const problem_keys_t& requested,
                    problem_t& problem, FILE* err);

/// The help lines of the problem options and of --margin, as every front end gives them.
extern const char* const PROBLEM_OPTIONS_HELP;
extern const char* const MARGIN_OPTION_HELP;

}  // namespace stplan::cli
