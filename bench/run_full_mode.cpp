// stplan-full-mode: the planner's whole run on the files in ../Data/ with the full swept-path
// collision test, for the whole-run benchmark (built with the fast forms and, as its twin, with
// the reference forms).
#include <ctime>

#include "driver/pipeline.h"

int main() {
  pipeline_options_t options;
  options.clock_start = std::clock();
  options.collision = collision_mode_t::full;
  const folder_inputs_t folder("../Data/");
  options.final_path_name = folder.final_path_file.c_str();
  return run_pipeline(folder.inputs, options, stdout, stderr).exit_status;
}
