// stplan-batch: runs the planner on many data folders in parallel and writes one record per
// folder and collision mode.
#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch_runner.h"
#include "progress_bar.h"
#include "records.h"
#include "summary.h"

namespace {

constexpr const char* PROGRAM = "stplan-batch";

struct batch_settings_t {
  std::vector<std::string> folders;
  std::vector<std::string> folder_files;
  unsigned jobs = 1;
  std::string collision = "probes";
  bool write_paths = false;
  std::string format = "jsonl";
  std::string output = "-";
  std::string shard;
  unsigned shard_index = 0, shard_count = 1;
  bool summary = false, summary_only = false, no_times = false;
};

int usage_error(const std::string& message) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", PROGRAM, message.c_str(),
               PROGRAM);
  return 2;
}

// "I/N" with 0 <= I < N; false otherwise.
bool parse_shard(const std::string& text, unsigned& index, unsigned& count) {
  unsigned long i = 0, n = 0;
  int used = 0;
  if (std::sscanf(text.c_str(), "%lu/%lu%n", &i, &n, &used) != 2 ||
      used != static_cast<int>(text.size()) || text[0] == '-' || n == 0 || i >= n || n > 1000000 ||
      text.find_first_of(" +-", 0) != std::string::npos) {
    return false;
  }
  index = static_cast<unsigned>(i);
  count = static_cast<unsigned>(n);
  return true;
}

void describe_options(CLI::App& app, batch_settings_t& settings) {
  app.add_option("FOLDER", settings.folders, "Data folders, each holding the four input files");
  app.add_option("--folders", settings.folder_files,
                 "Also read folder names from FILE, one a line ('-': standard input)")
      ->type_name("FILE")
      ->allow_extra_args(false)
      ->take_all();
  app.add_option("-j,--jobs", settings.jobs, "Runs at the same time (default: the machine's cores)")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("--collision", settings.collision,
                 "Collision test: probes (the planner's default), full, or both")
      ->check(CLI::IsMember({"probes", "full", "both"}));
  app.add_flag("--write-paths", settings.write_paths,
               "Write each run's final_path.txt into its folder (with both modes: "
               "final_path.probes.txt and final_path.full.txt)");
  app.add_option("--format", settings.format, "Records as jsonl (JSON Lines, default) or csv")
      ->check(CLI::IsMember({"jsonl", "csv"}));
  app.add_option("-o,--output", settings.output,
                 "Write the records to FILE (default: standard "
                 "output)")
      ->type_name("FILE");
  app.add_option("--shard", settings.shard,
                 "Run only the folders at positions I, I+N, I+2N, ... of the whole list")
      ->type_name("I/N");
  app.add_flag("--summary", settings.summary, "Print the summary per mode after the records");
  app.add_flag("--summary-only", settings.summary_only, "Print the summary alone");
  app.add_flag("--no-times", settings.no_times,
               "Leave the times out of the records (equal batches then give equal bytes)");
}

// Parses the command line; -1 when the batch may run, else the exit status.
int parse_command_line(int argc, char** argv, batch_settings_t& settings) {
  const unsigned cores = std::thread::hardware_concurrency();
  settings.jobs = cores > 0 ? cores : 1;
  CLI::App app(
      "Runs the planner on many data folders in parallel and writes one record per "
      "folder and collision mode.",
      PROGRAM);
  app.set_version_flag("--version", std::string(PROGRAM) + " " STPLAN_VERSION);
  app.footer(
      "Exit status: 0 when every folder ran, 1 when any did not (all records are still "
      "written), 2 for a bad command line.\n");
  describe_options(app, settings);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::CallForVersion& version) {
    return app.exit(version);
  } catch (const CLI::ParseError& error) {
    return usage_error(error.what());
  }
  if (!settings.shard.empty() &&
      !parse_shard(settings.shard, settings.shard_index, settings.shard_count)) {
    return usage_error("--shard: '" + settings.shard + "' is not I/N with 0 <= I < N");
  }
  for (const std::string& folder : settings.folders) {
    if (folder.empty()) return usage_error("a FOLDER is empty");
  }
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
  std::vector<collision_mode_t> modes;
  if (settings.collision != "full") modes.push_back(collision_mode_t::probes);
  if (settings.collision != "probes") modes.push_back(collision_mode_t::full);
  std::vector<batch_job_t> jobs;
  std::set<std::string> written;
  for (std::size_t p = settings.shard_index; p < folders.size(); p += settings.shard_count) {
    for (const collision_mode_t mode : modes) {
      jobs.push_back({.position = static_cast<uint32_t>(p),
                      .folder = folders[p],
                      .collision = mode,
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
  try {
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
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "%s: %s\n", PROGRAM, failure.what());
    return 1;
  }
}
