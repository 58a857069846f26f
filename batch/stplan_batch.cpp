// SPDX-License-Identifier: Apache-2.0
// stplan-batch: runs the planner on many data folders in parallel and writes one record per
// folder and collision mode.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "batch_runner.h"
#include "bounded_text.h"
#include "cli.h"
#include "merge_records.h"
#include "plan_options.h"
#include "progress_bar.h"
#include "record_limits.h"
#include "record_output.h"
#include "records.h"
#include "run_order.h"
#include "stplan/internal.h"
#include "summary.h"

using namespace stplan::cli;
using namespace stplan::internal;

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
  bool shard_from_slurm = false;  // --shard=slurm: taken from the job array's environment
  bool summary = false, summary_only = false, no_times = false;
  unsigned share_mib = 512;  // --share-memory
  run_order_t order = run_order_t::longest_first;  // --order
};

// The leading :: reaches the shared function that also takes the program's name; an unqualified
// call would find this one-argument version and not compile.
int usage_error(const std::string& message) {
  return ::usage_error(PROGRAM, message);
}

constexpr const char* HELP =
    "Usage: stplan-batch [OPTION]... [FOLDER]...\n"
    "  or:  stplan-batch merge [OPTION]... FILE...\n"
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
    "  --shard=slurm      the shard of this task of a Slurm job array: I and N from\n"
    "                     SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT (or _MIN and _MAX)\n"
    "  --share-memory=MIB load the moves, velocities and swept paths once for all the\n"
    "                     folders whose files hold the same bytes, keeping such sets in up to\n"
    "                     MIB MiB, 0..1048576 (default 512; 0: every folder loads its own)\n"
    "  --order=ORDER      the order the runs are started in: longest (default: within each\n"
    "                     1024 runs of the list, those of the largest collision_paths.txt,\n"
    "                     then obstacles.txt, first) or folders; the records come in the\n"
    "                     order of the folders either way\n"
    "  --summary          print a table per mode after the records: runs, failed runs, success\n"
    "                     rate, runs whose path collides, median and 95th percentile of the run\n"
    "                     time, median arrival time step\n"
    "  --summary-only     print the table alone\n"
    "  --no-times         leave the times out of the records, so that equal batches give\n"
    "                     equal bytes\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "With -o FILE, the records are written beside FILE and renamed over it at the end;\n"
    "interrupted (SIGINT, SIGTERM, SIGHUP), the batch keeps those written in FILE.interrupted.\n"
    "'stplan-batch merge --help' tells how to join the records of shards.\n"
    "\n"
    "While it runs on a terminal, a progress bar on standard error shows the runs done, the\n"
    "runs per second and the time left.\n"
    "\n"
    "Exit status: 0 when every folder ran, 1 when any did not (every record is still written),\n"
    "2 for a bad command line.\n";

// A whole decimal number within low..high; false otherwise.
bool parse_count(const std::string& text, unsigned low, unsigned high, unsigned& value) {
  // At most nine digits means at most 999999999, which fits an unsigned, so stoul cannot overflow.
  // The digit test also refuses the signs and leading spaces that stoul would accept.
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
  // The count is parsed first because it bounds the index: 3/4 passes as 3 lies within 0..3, while
  // 4/4 is refused. As the count is at least 1 by then, count - 1 cannot wrap around.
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
  } else if (name == "--share-memory") {
    if (!parse_count(value, 0, 1048576, settings.share_mib)) return bad("MiB, 0..1048576");
  } else if (name == "--order") {
    if (value != "longest" && value != "folders") return bad("longest or folders");
    settings.order = value == "longest" ? run_order_t::longest_first : run_order_t::folders;
  } else if (name == "--format") {
    if (value != "jsonl" && value != "csv") return bad("jsonl or csv");
    settings.format = value;
  } else if (name == "--output") {
    if (value.empty()) return bad("a file name");
    settings.output = value;
  } else if (name == "--shard") {
    settings.shard_from_slurm = value == "slurm";
    if (!settings.shard_from_slurm &&
        !parse_shard(value, settings.shard_index, settings.shard_count)) {
      return bad("I/N with 0 <= I < N, or slurm");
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
                  {"--share-memory", cli_value_t::required},
                  {"--order", cli_value_t::required},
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

// A whole decimal number of Slurm's environment; none when unset, false when it is no number.
bool slurm_number(const char* name, std::optional<unsigned>& value) {
  value.reset();
  const char* text = std::getenv(name);
  if (text == nullptr) return true;
  unsigned number = 0;
  if (!parse_count(text, 0, 999999999, number)) return false;
  value = number;
  return true;
}

// The shard of this task of a Slurm job array: I = SLURM_ARRAY_TASK_ID less the array's first
// task, N = SLURM_ARRAY_TASK_COUNT, or the task range where the count is absent. The tasks must
// be a range without gaps (--array=0-9 or 1-10, not 0-9:2). The exit status 2 after the
// message when they are not.
int shard_of_slurm(batch_settings_t& settings) {
  std::optional<unsigned> id, count, low, high;
  const char* bad = nullptr;
  if (!slurm_number("SLURM_ARRAY_TASK_ID", id)) bad = "SLURM_ARRAY_TASK_ID";
  if (!slurm_number("SLURM_ARRAY_TASK_COUNT", count)) bad = "SLURM_ARRAY_TASK_COUNT";
  if (!slurm_number("SLURM_ARRAY_TASK_MIN", low)) bad = "SLURM_ARRAY_TASK_MIN";
  if (!slurm_number("SLURM_ARRAY_TASK_MAX", high)) bad = "SLURM_ARRAY_TASK_MAX";
  if (bad != nullptr) return usage_error(std::string("--shard=slurm: ") + bad + " is no number");
  if (!id) {
    return usage_error("--shard=slurm: not a task of a Slurm job array (no SLURM_ARRAY_TASK_ID)");
  }
  const unsigned first = low.value_or(0);
  if (low && high && *high >= *low && count && *count != *high - *low + 1) {
    return usage_error("--shard=slurm: the array's tasks " + std::to_string(*low) + "-" +
                       std::to_string(*high) + " are not a range without gaps");
  }
  if (!count && low && high && *high >= *low) count = *high - *low + 1;
  if (!count) {
    return usage_error("--shard=slurm: neither SLURM_ARRAY_TASK_COUNT nor the task range is set");
  }
  if (*id < first || *id - first >= *count || *count > 1000000) {
    return usage_error("--shard=slurm: task " + std::to_string(*id) + " is not one of " +
                       std::to_string(*count) + " tasks from " + std::to_string(first));
  }
  settings.shard_index = *id - first;
  settings.shard_count = *count;
  return -1;
}

// The folder names of a --folders file, empty lines left out; -1 when read, else the exit
// status after the message.
int read_folder_list(const std::string& name, std::vector<std::string>& folders) {
  std::string text, error;
  if (!read_bounded_text(name, MAX_FOLDER_LINE, text, error)) {
    return usage_error("--folders: " + error);
  }
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view folder(text.data() + at, end - at);
    at = end + 1;
    ++line;
    if (!folder.empty() && folder.back() == '\r') folder.remove_suffix(1);
    if (folder.find('\0') != std::string_view::npos) {
      std::fprintf(stderr, "%s: %s:%zu: a folder name holds a NUL byte\n", PROGRAM, name.c_str(),
                   line);
      return 2;
    }
    if (!folder.empty()) folders.emplace_back(folder);
  }
  return -1;
}

// The batch's fingerprint: 64 bits of FNV-1a over the options that shape the records and the
// whole folder list, in hexadecimal. Shards of one batch share it whatever their shard, jobs,
// format, output or times (merge checks that the times are in all records or none); a new
// option that changes what is planned belongs in it.
std::string batch_fingerprint(const batch_settings_t& settings,
                              const std::vector<std::string>& folders) {
  uint64_t hash = 14695981039346656037ull;
  auto add = [&](std::string_view text) {
    for (const char c : text) {
      hash ^= static_cast<unsigned char>(c);
      hash *= 1099511628211ull;
    }
    hash ^= 0;
    hash *= 1099511628211ull;  // a NUL after each part keeps the parts apart
  };
  auto node = [](const space_time_node_t& n) {
    return std::to_string(n.x) + "," + std::to_string(n.y) + "," + std::to_string(n.t) + "," +
           std::to_string(n.v);
  };
  add("stplan-batch records");
  add("collision=" + settings.collision);
  char margin[64];
  std::snprintf(margin, sizeof margin, "margin=%a", settings.request.margin);
  add(margin);
  const problem_keys_t& problem = settings.request.problem;
  if (problem.start) add("start=" + node(*problem.start));
  if (problem.goal_position) add("goal=" + node(*problem.goal_position));
  if (problem.goal_t) add("goal-time=" + std::to_string(*problem.goal_t));
  add("folders=" + std::to_string(folders.size()));
  for (const std::string& folder : folders) add(folder);
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// Where a run writes its path: the folder's final_path.txt, one file per mode when both run,
// and nothing for a folder that an earlier position already writes.
std::string final_path_file(const batch_settings_t& settings, const std::string& folder,
                            collision_mode_t mode, std::set<std::string>& written) {
  if (!settings.write_paths) return {};
  std::error_code failed;
  // Different spellings of one folder, such as data/a and data/./a, resolve to the same key. When
  // the path cannot be resolved, the name as given serves as the key.
  std::filesystem::path key = std::filesystem::weakly_canonical(folder, failed);
  if (failed) key = folder;
  // The mode is part of the key, so with both modes a folder gets one entry for each. A repeated
  // entry yields an empty name: that run is still made but writes no path, which keeps two workers
  // from writing the same file at once.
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

// Prints the summary of records after what was written to standard output; false when it
// could not be written.
bool print_summary(const std::vector<run_record_t>& records, bool records_on_stdout) {
  bool written = true;
  if (records_on_stdout) written = std::fputc('\n', stdout) != EOF;
  written = std::fputs(summary_table(summarize(records)).c_str(), stdout) >= 0 && written;
  return std::fflush(stdout) == 0 && written;
}

// Runs the jobs, writing each record to out (null: none) as soon as it is in order and keeping
// them for the summary when one is asked for; false when a record could not be written.
bool run_and_write(const batch_settings_t& settings, const std::vector<batch_job_t>& jobs,
                   const run_record_t& like, record_output_t* out,
                   std::vector<run_record_t>& records, bool& any_failed) {
  const bool csv = settings.format == "csv";
  bool written = true;
  if (out != nullptr && csv) written = out->write_line(csv_header(like));
  progress_bar_t bar(stderr, jobs.size(), isatty(STDERR_FILENO) == 1);
  // Records written to the bar's terminal clear its line first.
  const bool records_on_terminal = settings.output == "-" && isatty(STDOUT_FILENO) == 1;
  auto emit = [&](run_record_t&& record) {
    record.batch = like.batch;
    record.batch_folders = like.batch_folders;
    if (out != nullptr) {
      if (records_on_terminal) bar.clear();
      written = out->write_line(csv ? record_csv(record) : record_json(record)) && written;
    }
    any_failed = any_failed || record.exit_status != 0;
    if (!settings.summary && !settings.summary_only) return;
    // The summary reads none of the texts and lists.
    std::vector<space_time_node_t>().swap(record.path);
    std::string().swap(record.folder);
    std::string().swap(record.error);
    std::string().swap(record.batch);
    records.push_back(std::move(record));
  };
  primitive_cache_t shared({.max_bytes = std::size_t{settings.share_mib} << 20});
  run_batch(jobs, settings.jobs, !settings.no_times, emit,
            [&](std::size_t finished) { bar.show(finished); }, &shared, settings.order);
  bar.finish();
  return written;
}

int cannot_write(const std::string& error) {
  std::fprintf(stderr, "%s: %s\n", PROGRAM, error.c_str());
  return 1;
}

int run(const batch_settings_t& settings, const std::vector<std::string>& folders) {
  const std::vector<batch_job_t> jobs = jobs_of(settings, folders);
  run_record_t like;
  like.batch = batch_fingerprint(settings, folders);
  like.batch_folders = static_cast<uint32_t>(folders.size());
  if (!settings.no_times) like.seconds = record_seconds_t{};
  record_output_t out;
  std::string error;
  if (!settings.summary_only && !out.open(settings.output, error)) return cannot_write(error);
  std::vector<run_record_t> records;
  bool any_failed = false;
  const bool written = run_and_write(settings, jobs, like, settings.summary_only ? nullptr : &out,
                                     records, any_failed);
  if (!settings.summary_only && (!out.finish(error) || !written)) {
    return cannot_write(error.empty() ? "cannot write the records" : error);
  }
  if ((settings.summary || settings.summary_only) &&
      !print_summary(records, !settings.summary_only && settings.output == "-")) {
    return cannot_write(std::string("cannot write the summary: ") + std::strerror(errno));
  }
  return any_failed ? 1 : 0;
}

constexpr const char* MERGE_HELP =
    "Usage: stplan-batch merge [OPTION]... FILE...\n"
    "Join the result files FILE of the shards of one batch (stplan-batch --shard=I/N or\n"
    "--shard=slurm, the same folder list and options) into the records of the whole batch,\n"
    "in the order of its folders: with --no-times, byte for byte what one batch of the whole\n"
    "list writes. The files are all JSON Lines or all CSV.\n"
    "\n"
    "  -o, --output=FILE  write the records to FILE (default, or \"-\": standard output)\n"
    "  --summary          print the batch's summary table after the records\n"
    "  --summary-only     print the table alone\n"
    "  --help             show this help and exit\n"
    "  --version          show the version and exit\n"
    "\n"
    "Exit status: 0 when merged; 1 when a file cannot be read, a position of the batch has no\n"
    "record or two, or the files hold records of different batches (each named in the\n"
    "message); 2 for a bad command line.\n";

// stplan-batch merge FILE...: the exit status.
int merge_command(int argc, char** argv) {
  const cli_program_t program{
      .name = "stplan-batch merge",
      .help = MERGE_HELP,
      .options = {{"-o,--output", cli_value_t::required}, {"--summary"}, {"--summary-only"}},
      .max_operands = std::numeric_limits<std::size_t>::max(),
  };
  cli_arguments_t arguments;
  if (const int status = ::parse_command_line(program, argc, argv, arguments); status >= 0) {
    return status;
  }
  batch_settings_t settings;
  for (const cli_given_t& option : arguments.options) {
    if (option.name == "--output" && option.value.empty()) {
      return ::usage_error(program.name, "bad value '' for --output: expected a file name");
    }
    if (option.name == "--output") settings.output = option.value;
    settings.summary |= option.name == "--summary";
    settings.summary_only |= option.name == "--summary-only";
  }
  if (arguments.operands.empty()) return ::usage_error(program.name, "no FILE given");
  for (const std::string& file : arguments.operands) {
    if (file.empty()) return ::usage_error(program.name, "a FILE is empty");
  }
  merged_records_t merged;
  std::string error;
  if (!merge_record_files(arguments.operands, merged, error)) {
    std::fprintf(stderr, "%s: %s\n", program.name, error.c_str());
    return 1;
  }
  if (!settings.summary_only) {
    record_output_t out;
    bool written = out.open(settings.output, error);
    if (written && merged.csv) written = out.write_line(merged.header);
    for (std::string& line : merged.lines) written = written && out.write_line(std::move(line));
    if (!written || !out.finish(error)) return cannot_write(error);
  }
  if ((settings.summary || settings.summary_only) &&
      !print_summary(merged.records, !settings.summary_only && settings.output == "-")) {
    return cannot_write(std::string("cannot write the summary: ") + std::strerror(errno));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Each run allocates its tables (a few MB) and frees them at its end. Mapped afresh for every
  // run, they cost page faults and, with several threads, the unmapping stalls them all; kept in
  // the workers' heaps, they are reused (about 1.5 times the runs per second with 1 job, 1.4
  // with 8).
  // A worker's heap is also made writable whole when it is made, not grown a step at a time:
  // each step is a change of the address space, which stops every thread's page faults while it
  // lasts (some 20 a run before; the untouched part costs no memory).
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_TOP_PAD, 64 << 20);
  return run_checked(PROGRAM, [&] {
    if (argc >= 2 && std::strcmp(argv[1], "merge") == 0) return merge_command(argc - 1, argv + 1);
    batch_settings_t settings;
    int status = parse_command_line(argc, argv, settings);
    if (status >= 0) return status;
    if (settings.shard_from_slurm && (status = shard_of_slurm(settings)) >= 0) return status;
    std::vector<std::string> folders = settings.folders;
    for (const std::string& name : settings.folder_files) {
      if ((status = read_folder_list(name, folders)) >= 0) return status;
    }
    if (folders.empty()) return usage_error("no FOLDER given");
    return run(settings, folders);
  });
}
