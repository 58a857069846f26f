// stplan-batch: runs the planner on many data folders in parallel and writes one record per
// folder and collision mode.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch_runner.h"
#include "cli.h"
#include "plan_options.h"
#include "progress_bar.h"
#include "records.h"
#include "summary.h"
#include "support/exit_checks.h"

namespace {

constexpr const char* PROGRAM = "stplan-batch";

struct batch_settings_t {
  std::vector<std::string> folders;
  std::vector<std::string> folder_files;
  unsigned jobs = 1;
  std::string collision = "probes";
  plan_request_t request;  // --margin and the problem
  bool write_paths = false;
  std::string format = "jsonl";
  std::string output = "-";
  unsigned shard_index = 0, shard_count = 1;
  bool summary = false, summary_only = false, no_times = false;
};

int usage_error(const std::string& message) {
  return ::usage_error(PROGRAM, message);
}

constexpr const char* HELP =
    "Usage: stplan-batch [OPTION]... [FOLDER]...\n"
    "Run the planner on every data folder FOLDER (each holding moves.txt, velocities.txt,\n"
    "obstacles.txt and collision_paths.txt) in this one process, on several threads, and write\n"
    "one record per folder and collision mode, in the order of the folders.\n"
    "\n"
    "  --folders=FILE     also read folder names from FILE, one a line (\"-\": standard input);\n"
    "                     may be repeated; the names follow the FOLDER operands\n"
    "  -j, --jobs=N       runs at the same time, 1..4096 (default: the machine's cores)\n"
    "  --collision=MODE   probes (default), full or both: the collision test of the search,\n"
    "                     as in stplan --collision=MODE; both runs every folder in each mode\n"
    "  --margin=CELLS     with full or both: widen every obstacle disc of the full runs by\n"
    "                     CELLS collision cells, as in stplan (recorded in each record)\n"
    "  --start=X,Y,T,V, --goal=X,Y,V, --goal-time=T\n"
    "                     the problem, as in stplan, over each folder's problem.txt; each\n"
    "                     record holds the problem it planned\n"
    "  --write-paths      write each run's path into its folder's final_path.txt (with both\n"
    "                     modes, final_path.probes.txt and final_path.full.txt)\n"
    "  --format=FORMAT    jsonl (default: one JSON object a line) or csv\n"
    "  -o, --output=FILE  write the records to FILE (default, or \"-\": standard output)\n"
    "  --shard=I/N        run only the folders at positions I, I+N, I+2N, ... of the whole\n"
    "                     list (I from 0); the records keep their positions in it\n"
    "  --summary          print a table per mode after the records: runs, failed runs, success\n"
    "                     rate, runs whose path collides, median and 95th percentile of the run\n"
    "                     time, median arrival time step\n"
    "  --summary-only     print the table alone\n"
    "  --no-times         leave the times out of the records, so that equal batches give\n"
    "                     equal bytes\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "While it runs on a terminal, a progress bar on standard error shows the runs done, the\n"
    "runs per second and the time left.\n"
    "\n"
    "Exit status: 0 when every folder ran, 1 when any did not (every record is still written),\n"
    "2 for a bad command line.\n";

// A whole decimal number within low..high; false otherwise.
bool parse_count(const std::string& text, unsigned low, unsigned high, unsigned& value) {
  if (text.empty() || text.size() > 9 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long number = std::stoul(text);
  if (number < low || number > high) return false;
  value = static_cast<unsigned>(number);
  return true;
}

// "I/N" with 0 <= I < N <= 1000000; false otherwise.
bool parse_shard(const std::string& text, unsigned& index, unsigned& count) {
  const std::size_t slash = text.find('/');
  return slash != std::string::npos && parse_count(text.substr(slash + 1), 1, 1000000, count) &&
         parse_count(text.substr(0, slash), 0, count - 1, index);
}

// One option's value into the settings; false after the message for a bad one.
bool take_option(const cli_given_t& option, batch_settings_t& settings) {
  const std::string& name = option.name;
  const std::string& value = option.value;
  auto bad = [&](const char* expected) {
    usage_error("bad value '" + value + "' for " + name + ": expected " + expected);
    return false;
  };
  // --collision takes "both" too, read below.
  if (name != "--collision") {
    if (const int status = read_plan_option(PROGRAM, option, settings.request); status != 1) {
      return status < 0;
    }
  }
  if (name == "--folders") {
    settings.folder_files.push_back(value);
  } else if (name == "--jobs") {
    if (!parse_count(value, 1, 4096, settings.jobs)) return bad("a number of jobs, 1..4096");
  } else if (name == "--collision") {
    if (value != "both" && !parse_collision_mode(value)) {
      return bad((collision_mode_names(", ") + " or both").c_str());
    }
    settings.collision = value;
  } else if (name == "--format") {
    if (value != "jsonl" && value != "csv") return bad("jsonl or csv");
    settings.format = value;
  } else if (name == "--output") {
    if (value.empty()) return bad("a file name");
    settings.output = value;
  } else if (name == "--shard") {
    if (!parse_shard(value, settings.shard_index, settings.shard_count)) {
      return bad("I/N with 0 <= I < N");
    }
  } else {
    settings.write_paths |= name == "--write-paths";
    settings.summary |= name == "--summary";
    settings.summary_only |= name == "--summary-only";
    settings.no_times |= name == "--no-times";
  }
  return true;
}

// Parses the command line; -1 when the batch may run, else the exit status.
int parse_command_line(int argc, char** argv, batch_settings_t& settings) {
  const unsigned cores = std::thread::hardware_concurrency();
  settings.jobs = cores > 0 ? cores : 1;
  const cli_program_t program{
      .name = PROGRAM,
      .help = HELP,
      .options = {{"--folders", cli_value_t::required},
                  {"-j,--jobs", cli_value_t::required},
                  {"--collision", cli_value_t::required},
                  {"--margin", cli_value_t::required},
                  {"--start", cli_value_t::required},
                  {"--goal", cli_value_t::required},
                  {"--goal-time", cli_value_t::required},
                  {"--write-paths"},
                  {"--format", cli_value_t::required},
                  {"-o,--output", cli_value_t::required},
                  {"--shard", cli_value_t::required},
                  {"--summary"},
                  {"--summary-only"},
                  {"--no-times"}},
      .max_operands = std::numeric_limits<std::size_t>::max(),
  };
  cli_arguments_t arguments;
  if (const int status = ::parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  for (const cli_given_t& option : arguments.options) {
    if (!take_option(option, settings)) return 2;
  }
  if (const int status =
          check_plan_request(PROGRAM, settings.request, settings.collision != "probes");
      status >= 0) {
    return status;
  }
  for (const std::string& folder : arguments.operands) {
    if (folder.empty()) return usage_error("a FOLDER is empty");
  }
  settings.folders = arguments.operands;
  return -1;
}

// The folder names of a --folders file, empty lines left out; false when it cannot be read.
bool read_folder_list(const std::string& name, std::vector<std::string>& folders) {
  std::ifstream file;
  if (name != "-") {
    file.open(name);
    if (!file) return false;
  }
  std::istream& in = name == "-" ? std::cin : file;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) folders.push_back(line);
  }
  return !in.bad();
}

// Where a run writes its path: the folder's final_path.txt, one file per mode when both run,
// and nothing for a folder that an earlier position already writes.
std::string final_path_file(const batch_settings_t& settings, const std::string& folder,
                            collision_mode_t mode, std::set<std::string>& written) {
  if (!settings.write_paths) return {};
  std::error_code failed;
  std::filesystem::path key = std::filesystem::weakly_canonical(folder, failed);
  if (failed) key = folder;
  if (!written.insert(key.string() + '\n' + collision_name(mode)).second) return {};
  const std::string dir = data_dir_of(folder);
  if (settings.collision != "both") return dir + "final_path.txt";
  return dir + "final_path." + collision_name(mode) + ".txt";
}

std::vector<batch_job_t> jobs_of(const batch_settings_t& settings,
                                 const std::vector<std::string>& folders) {
  // "both": every mode of the table, in its order.
  std::vector<collision_mode_t> modes;
  for (const collision_mode_entry_t& entry : COLLISION_MODES) {
    if (settings.collision == "both" || settings.collision == entry.name) {
      modes.push_back(entry.mode);
    }
  }
  std::vector<batch_job_t> jobs;
  std::set<std::string> written;
  for (std::size_t p = settings.shard_index; p < folders.size(); p += settings.shard_count) {
    for (const collision_mode_t mode : modes) {
      jobs.push_back({.position = static_cast<uint32_t>(p),
                      .folder = folders[p],
                      .collision = mode,
                      .margin = settings.request.margin,
                      .problem = settings.request.problem,
                      .final_path_file = final_path_file(settings, folders[p], mode, written)});
    }
  }
  return jobs;
}

// Runs the jobs, writing the records to records_out (null: none) as they come and keeping them
// for the summary when one is asked for; false when the records could not be written.
bool run_and_write(const batch_settings_t& settings, const std::vector<batch_job_t>& jobs,
                   FILE* records_out, std::vector<run_record_t>& records, bool& any_failed) {
  const bool csv = settings.format == "csv";
  bool written = true;
  if (records_out != nullptr && csv) {
    written = std::fprintf(records_out, "%s\n", csv_header(!settings.no_times).c_str()) >= 0;
  }
  progress_bar_t bar(stderr, jobs.size(), isatty(STDERR_FILENO) == 1);
  // Records written to the bar's terminal clear its line first.
  const bool records_on_terminal = records_out == stdout && isatty(STDOUT_FILENO) == 1;
  auto emit = [&](run_record_t&& record) {
    if (records_out != nullptr) {
      const std::string line = csv ? record_csv(record) : record_json(record);
      if (records_on_terminal) bar.clear();
      written = std::fprintf(records_out, "%s\n", line.c_str()) >= 0 && written;
    }
    any_failed = any_failed || record.exit_status != 0;
    if (!settings.summary && !settings.summary_only) return;
    // The summary reads none of the texts and lists.
    std::vector<space_time_node_t>().swap(record.path);
    std::string().swap(record.folder);
    std::string().swap(record.error);
    records.push_back(std::move(record));
  };
  run_batch(jobs, settings.jobs, !settings.no_times, emit,
            [&](std::size_t finished) { bar.show(finished); });
  bar.finish();
  return written;
}

int run(const batch_settings_t& settings, const std::vector<std::string>& folders) {
  const std::vector<batch_job_t> jobs = jobs_of(settings, folders);
  FILE* records_out = nullptr;
  const bool to_file = settings.output != "-";
  if (!settings.summary_only) {
    records_out = to_file ? std::fopen(settings.output.c_str(), "w") : stdout;
    if (records_out == nullptr) {
      std::fprintf(stderr, "%s: cannot write %s: %s\n", PROGRAM, settings.output.c_str(),
                   std::strerror(errno));
      return 1;
    }
  }
  std::vector<run_record_t> records;
  bool any_failed = false;
  bool written = run_and_write(settings, jobs, records_out, records, any_failed);
  if (records_out != nullptr && to_file) written = std::fclose(records_out) == 0 && written;
  if (settings.summary || settings.summary_only) {
    if (!settings.summary_only && !to_file) written = std::fputc('\n', stdout) != EOF && written;
    written = std::fputs(summary_table(summarize(records)).c_str(), stdout) >= 0 && written;
  }
  written = std::fflush(stdout) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the records: %s\n", PROGRAM, std::strerror(errno));
    return 1;
  }
  return any_failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each run allocates its tables (a few MB) and frees them at its end. Mapped afresh for every
  // run, they cost page faults and, with several threads, the unmapping stalls them all; kept in
  // the workers' heaps, they are reused (about 1.5 times the runs per second with 1 job, 1.4
  // with 8).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  return run_checked(PROGRAM, [&] {
    batch_settings_t settings;
    const int status = parse_command_line(argc, argv, settings);
    if (status >= 0) return status;
    std::vector<std::string> folders = settings.folders;
    for (const std::string& name : settings.folder_files) {
      if (!read_folder_list(name, folders)) {
        return usage_error("--folders: cannot read '" + name + "': " + std::strerror(errno));
      }
    }
    if (folders.empty()) return usage_error("no FOLDER given");
    return run(settings, folders);
  });
}
