// stplan: plans a collision-free trajectory through the space-time lattice from the files in
// ../Data/. Command-line arguments are ignored.
#include "driver/pipeline.h"

int main() {
  return run_planner("../Data/");
}
