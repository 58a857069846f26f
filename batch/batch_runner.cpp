// SPDX-License-Identifier: Apache-2.0
#include "batch_runner.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "stplan/internal.h"

using namespace stplan::internal;

namespace {

using steady_clock = std::chrono::steady_clock;

// The message of a failed run: its standard error, or else, when it wrote none there (a reader
// that says only "BUG!" on its output), the fault it stopped on as "FILE:LINE: what"; without the
// final line break.
std::string failure_message(std::string err, const pipeline_result_t& result,
                            const planner_inputs_t& inputs, const char* final_path_name) {
  if (err.empty()) {
    err = fault_text(result.fault, {inputs.moves.name, inputs.velocities.name,
                                    inputs.obstacles.name, inputs.swept_paths.name,
                                    final_path_name});
  }
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
  return err;
}

// The pipeline's findings, into the record.
void record_result(const pipeline_result_t& result, run_record_t& record) {
  record.exit_status = result.exit_status;
  record.loaded = result.loaded;
  record.goal_state_reached = result.goal_state_reached;
  // The result's path runs from the goal back to the start.
  for (auto node = result.path.rbegin(); node != result.path.rend(); ++node) {
    record.path.push_back(state_of_node(*node));
  }
  if (!record.path.empty()) record.arrival_t = record.path.back().t;
  record.states_reached = result.states_reached;
  record.arrivals = result.arrivals;
  record.moves_per_class = result.moves_per_class;
  record.swept_points = result.swept_points;
  record.obstacles = result.obstacle_count;
}

run_record_t failed_record(const batch_job_t& job, const char* message) {
  run_record_t record;
  record.position = job.position;
  record.folder = job.folder;
  record.collision = job.collision;
  record.error = message;
  return record;
}

// How a job's run ended, as its worker files it.
enum class run_end_t : uint8_t { pending, done, out_of_memory, failed };

// A finished job: its record, or only how it failed when the worker could not make one. A
// worker's failure path allocates nothing; the calling thread makes the record of such a run.
struct run_slot_t {
  run_end_t end = run_end_t::pending;
  run_record_t record;
};

// The finished records of a batch, waiting to be emitted in job order.
struct finished_runs_t {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<run_slot_t> slots;
  std::size_t finished = 0;
};

// The record of a finished slot; made here for a run that ended without one.
run_record_t record_of_slot(const batch_job_t& job, run_slot_t& slot) {
  if (slot.end == run_end_t::done) return std::move(slot.record);
  return failed_record(job, slot.end == run_end_t::out_of_memory
                                ? "Out of memory: the run cannot be made"
                                : "The run failed without a message");
}

// Blocks or unblocks, in this thread, the signals that stop a batch: the workers start with
// them blocked, so that a handler runs on the calling thread, between two records.
void mask_stop_signals(int how) {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  pthread_sigmask(how, &set, nullptr);
}

// Starts up to count workers; fewer when the system refuses more threads or the memory for them.
std::vector<std::jthread> start_workers(unsigned count, const std::function<void()>& body) {
  std::vector<std::jthread> workers;
  workers.reserve(count);  // so that no thread is started before a failure to allocate
  for (unsigned i = 0; i < count; ++i) {
    try {
      workers.emplace_back(body);
    } catch (const std::exception&) {
      break;
    }
  }
  return workers;
}

}  // namespace

std::string data_dir_of(const std::string& folder) {
  return !folder.empty() && folder.back() == '/' ? folder : folder + '/';
}

namespace {

// The tables a run's record reads after it: the path's audit.
struct audited_tables_t {
  const move_tables_t& moves;
  const swept_path_tables_t& swept;
  const std::vector<int32_t>& obstacles;
};

// The pipeline's findings, the path's audit and the times, into the record.
void finish_record(const pipeline_result_t& result, const audited_tables_t& tables,
                   std::string failure, double run_seconds, bool with_seconds,
                   run_record_t& record) {
  record_result(result, record);
  if (record.exit_status != 0) record.error = std::move(failure);
  path_audit_t audit;
  if (result.searched && !result.path.empty()) {
    if (audit_path(path_of_chain(result.path), tables.moves, tables.swept, tables.obstacles, audit,
                   record.margin, record.problem.start)) {
      record.path_collides = audit.colliding_steps;
    } else if (record.exit_status == 0) {
      // The audit fails only for want of memory: the run is then not complete.
      record.exit_status = 1;
      record.error = "Out of memory: the path cannot be audited";
    }
  }
  if (with_seconds) {
    record.seconds = record_seconds_t{.load = result.seconds.load,
                                      .index = result.seconds.index,
                                      .search = result.seconds.search,
                                      .report = result.seconds.report,
                                      .run = run_seconds};
  }
}

double seconds_since(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

// How a run on shared primitives went.
enum class shared_run_t : uint8_t {
  done,       // recorded
  alone,      // nothing recorded: the folder must run on its own
  put_back,   // nothing recorded: its set is being loaded, and the caller would not wait
};

// The run of a folder on primitives from the cache: the obstacles read as the pipeline reads
// them, then its stages after the loads. Alone, with nothing recorded, when the folder must run
// on its own: it shares no set, or its obstacles do not load (whose messages then come in the
// whole run's order), or its start has no arriving move, or a run failed without a message.
// With may_put_back, a set that another worker is loading is not waited for.
shared_run_t run_on_shared(const folder_inputs_t& folder, const pipeline_options_t& options,
                           primitive_cache_t& cache, steady_clock::time_point start,
                           bool with_seconds, bool may_put_back, run_record_t& record) {
  if (!folder.moves || !folder.velocities || !folder.obstacles ||
      !(options.margin >= 0 && options.margin <= std::numeric_limits<double>::max())) {
    return shared_run_t::alone;
  }
  bool busy = false;
  const std::shared_ptr<const shared_primitives_t> set =
      shared_primitives_of(cache, *folder.moves, *folder.velocities,
                           folder.swept_paths_file.c_str(), options.collision,
                           may_put_back ? &busy : nullptr);
  if (busy) return shared_run_t::put_back;
  if (!set) return shared_run_t::alone;
  memory_stream_t out;
  message_capture_t err;
  if (out.file == nullptr || err.file == nullptr) return shared_run_t::alone;
  std::vector<int32_t> obstacles;
  if (!loads_obstacles_text(folder.obstacles_file.c_str(), *folder.obstacles, obstacles, out.file,
                            err.file)) {
    return shared_run_t::alone;
  }
  const double load_seconds = seconds_since(start);
  pipeline_result_t result = run_on_primitives(set->tables, obstacles, options, out.file,
                                               err.file, folder.moves_file.c_str());
  result.seconds.load = load_seconds;
  std::string messages = err.text();
  // A whole run that finds no arriving move for the start stops before it counts the inputs.
  if (result.start_without_move || (result.exit_status != 0 && messages.empty())) {
    return shared_run_t::alone;
  }
  finish_record(result, {set->tables.moves, set->tables.paths, obstacles},
                failure_message(std::move(messages), result, folder.inputs,
                                options.final_path_name),
                seconds_since(start), with_seconds, record);
  return shared_run_t::done;
}

// run_job's run; with may_put_back, none (nullopt) when the folder's shared set is being loaded
// by another worker.
std::optional<run_record_t> run_or_put_back(const batch_job_t& job, bool with_seconds,
                                            primitive_cache_t* shared, bool may_put_back) {
  run_record_t record = failed_record(job, "");
  const auto start = steady_clock::now();
  pipeline_options_t options;
  if (const std::optional<std::string> fault =
          read_folder_problem(data_dir_of(job.folder), job.problem, options.problem)) {
    record.error = *fault;
    return record;
  }
  record.problem = options.problem;
  record.margin = job.collision == collision_mode_t::full ? job.margin : 0;
  const folder_inputs_t folder(data_dir_of(job.folder));
  options.collision = job.collision;
  options.margin = record.margin;
  options.final_path_name = job.final_path_file.empty() ? nullptr : job.final_path_file.c_str();
  if (shared != nullptr) {
    switch (run_on_shared(folder, options, *shared, start, with_seconds, may_put_back, record)) {
      case shared_run_t::done: return record;
      case shared_run_t::put_back: return std::nullopt;
      case shared_run_t::alone: break;
    }
  }
  // The console text is small; the messages are kept bounded, as a hostile file can make a
  // reader repeat one without end.
  memory_stream_t out;
  message_capture_t err;
  if (out.file == nullptr || err.file == nullptr) {
    record.error = "Out of memory: the run's console text cannot be captured";
    return record;
  }
  // The path's audit reads the move tables, the swept points and the obstacles.
  options.keep_tables = true;
  options.keep_swept_points = true;
  const pipeline_result_t result = run_pipeline(folder.inputs, options, out.file, err.file);
  finish_record(result, {result.moves, result.swept, result.obstacles},
                failure_message(err.text(), result, folder.inputs, options.final_path_name),
                seconds_since(start), with_seconds, record);
  return record;
}

}  // namespace

run_record_t run_job(const batch_job_t& job, bool with_seconds, primitive_cache_t* shared) {
  return *run_or_put_back(job, with_seconds, shared, false);
}

namespace {

// Runs one job in a worker; whatever the run throws stays here, told by its end alone. Pending
// when the run was put back.
run_end_t run_job_safely(const batch_job_t& job, bool with_seconds, primitive_cache_t* shared,
                         bool may_put_back, run_record_t& record) {
  try {
    std::optional<run_record_t> made = run_or_put_back(job, with_seconds, shared, may_put_back);
    if (!made) return run_end_t::pending;
    record = std::move(*made);
    return run_end_t::done;
  } catch (const std::bad_alloc&) {
    return run_end_t::out_of_memory;
  } catch (...) {
    return run_end_t::failed;
  }
}

// The jobs not yet taken: the rest of the order, and the runs put back because the set they
// share was being loaded, each with the cache's settled loads when it was, oldest first. A job
// is put back at most once at a time, so the ring of them never holds more than every job.
struct dispatch_t {
  struct put_back_t {
    std::size_t job = 0;
    uint64_t settled = 0;
  };
  // The ring is made whole here, so that putting a run back allocates nothing.
  dispatch_t(const std::vector<std::size_t>& taken, std::size_t jobs)
      : order(taken), put_back(jobs) {}
  std::mutex lock;
  const std::vector<std::size_t>& order;
  std::size_t next = 0;  // in order
  std::vector<put_back_t> put_back;
  std::size_t first_back = 0, backs = 0;  // the ring's oldest entry and its length
  bool stopped = false;                   // no job is started any more
};

// A job for a worker to run, and whether it may be put back.
struct taken_job_t {
  std::size_t job = 0;
  bool may_put_back = false;
};

// The next job: the oldest run put back, when a load has ended since (settled is the cache's
// count now), else the next in order; once the order is through, the runs put back, which then
// wait for their sets. None when every job is taken. Under the lock.
std::optional<taken_job_t> next_job(dispatch_t& dispatch, uint64_t settled) {
  if (dispatch.stopped) return std::nullopt;
  const bool more = dispatch.next < dispatch.order.size();
  if (dispatch.backs > 0) {
    const dispatch_t::put_back_t& oldest = dispatch.put_back[dispatch.first_back];
    if (!more || oldest.settled != settled) {
      dispatch.first_back = (dispatch.first_back + 1) % dispatch.put_back.size();
      --dispatch.backs;
      return taken_job_t{oldest.job, more};
    }
  }
  if (more) return taken_job_t{dispatch.order[dispatch.next++], true};
  return std::nullopt;
}

// Files a run to be taken again; under the lock.
void put_back(dispatch_t& dispatch, std::size_t job, uint64_t settled) {
  const std::size_t slot = (dispatch.first_back + dispatch.backs) % dispatch.put_back.size();
  dispatch.put_back[slot] = {job, settled};
  ++dispatch.backs;
}

// A worker: takes the next job until none is left and files its record, or puts it back.
void work_on(const std::vector<batch_job_t>& jobs, bool with_seconds, primitive_cache_t* shared,
             dispatch_t& dispatch, finished_runs_t& runs) noexcept {
  for (;;) {
    // Read before the run, so that a load ending during it brings the job back.
    const uint64_t settled = shared != nullptr ? settled_loads(*shared) : 0;
    std::optional<taken_job_t> taken;
    {
      const std::lock_guard<std::mutex> guard(dispatch.lock);
      taken = next_job(dispatch, settled);
    }
    if (!taken) return;
    run_record_t record;
    const run_end_t end =
        run_job_safely(jobs[taken->job], with_seconds, shared, taken->may_put_back, record);
    if (end == run_end_t::pending) {
      const std::lock_guard<std::mutex> guard(dispatch.lock);
      put_back(dispatch, taken->job, settled);
      continue;
    }
    const std::lock_guard<std::mutex> guard(runs.lock);
    runs.slots[taken->job].record = std::move(record);
    runs.slots[taken->job].end = end;
    ++runs.finished;
    runs.changed.notify_one();
  }
}

// Emits the records in job order as they come; on the calling thread.
void emit_in_order(const std::vector<batch_job_t>& jobs, finished_runs_t& runs,
                   const std::function<void(run_record_t&&)>& emit,
                   const std::function<void(std::size_t)>& progress) {
  std::size_t emitted = 0;
  std::vector<run_record_t> ready;
  ready.reserve(std::min<std::size_t>(jobs.size(), 1024));
  while (emitted < jobs.size()) {
    std::size_t finished = 0;
    {
      std::unique_lock<std::mutex> guard(runs.lock);
      const std::size_t seen = runs.finished;
      runs.changed.wait_for(guard, std::chrono::milliseconds(100), [&] {
        return runs.slots[emitted].end != run_end_t::pending || runs.finished != seen;
      });
      for (; emitted < jobs.size() && runs.slots[emitted].end != run_end_t::pending; ++emitted) {
        ready.push_back(record_of_slot(jobs[emitted], runs.slots[emitted]));
        runs.slots[emitted].record = run_record_t{};
      }
      finished = runs.finished;
    }
    // The records are written outside the lock, so the workers keep filing theirs.
    for (run_record_t& record : ready) emit(std::move(record));
    ready.clear();
    if (progress) progress(finished);
  }
}

}  // namespace

void run_batch(const std::vector<batch_job_t>& jobs, unsigned workers, bool with_seconds,
               const std::function<void(run_record_t&&)>& emit,
               const std::function<void(std::size_t)>& progress, primitive_cache_t* shared,
               run_order_t order) {
  finished_runs_t runs;
  runs.slots.resize(jobs.size());
  std::vector<run_cost_t> costs(jobs.size());
  if (order != run_order_t::folders) {
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      costs[i] = run_cost_of(data_dir_of(jobs[i].folder));
    }
  }
  const std::vector<std::size_t> taken_order = run_order_of(costs, order);
  dispatch_t dispatch(taken_order, jobs.size());
  const unsigned count = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
  mask_stop_signals(SIG_BLOCK);
  std::vector<std::jthread> threads;
  try {
    threads = start_workers(count, [&] { work_on(jobs, with_seconds, shared, dispatch, runs); });
  } catch (...) {
    mask_stop_signals(SIG_UNBLOCK);
    throw;
  }
  mask_stop_signals(SIG_UNBLOCK);
  // Without a thread of its own, the batch runs on the calling thread.
  if (threads.empty()) work_on(jobs, with_seconds, shared, dispatch, runs);
  try {
    emit_in_order(jobs, runs, emit, progress);
  } catch (...) {
    // No job is started after a failure here; the workers finish their runs and are joined.
    {
      const std::lock_guard<std::mutex> guard(dispatch.lock);
      dispatch.stopped = true;
    }
    throw;
  }
}
