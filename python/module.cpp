// SPDX-License-Identifier: Apache-2.0
// stplan._stplan: the planner's library as seen from Python, the thin layer under the stplan
// package (stplan/__init__.py), which checks the arguments, raises the exceptions and gives the
// results their Python types. Faults come back from here as values, (kind, file, line, message,
// details) tuples; no C++ exception leaves a call but pybind11's own for a wrong argument type.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "stplan/stplan.h"

namespace py = pybind11;

namespace {

// A stream into memory, for the console text and the messages of a plan.
class memory_sink {
 public:
  memory_sink() : file_(open_memstream(&buffer_, &size_)) {}
  ~memory_sink() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(buffer_);
  }
  memory_sink(const memory_sink&) = delete;
  memory_sink& operator=(const memory_sink&) = delete;

  FILE* file() const { return file_; }
  std::string text() {
    if (file_ == nullptr || std::fflush(file_) != 0) return {};
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t size_ = 0;
  FILE* file_;
};

// The kind of a fault, as the Python package names it: the library's name; a fault always has a
// kind, and one without is told as the readers' most common.
const char* kind_name(stplan::error_kind kind) {
  return kind == stplan::error_kind::none ? "malformed_line" : stplan::name_of(kind);
}

py::tuple fault_tuple(const stplan::error& fault) {
  return py::make_tuple(kind_name(fault.kind), fault.file, fault.line, fault.message,
                        fault.details);
}

// A fault made here, not by the library.
py::tuple own_fault(const char* kind, const std::string& message) {
  return py::make_tuple(kind, std::string(), 0u, message, message + '\n');
}

// The path as an (N, 4) int32 array of x, y, t, v, start first.
py::array_t<int32_t> path_array(const stplan::result& found) {
  const std::size_t n = found.path.size();
  py::array_t<int32_t> path({static_cast<py::ssize_t>(n), static_cast<py::ssize_t>(4)});
  auto into = path.mutable_unchecked<2>();
  for (std::size_t i = 0; i < n; ++i) {
    const stplan::path_node& node = found.path[n - 1 - i];  // the library gives the goal first
    const auto row = static_cast<py::ssize_t>(i);
    into(row, 0) = node.x;
    into(row, 1) = node.y;
    into(row, 2) = node.t;
    into(row, 3) = node.velocity_class;
  }
  return path;
}

// The result's fields that the package turns into a Result.
py::dict result_fields(const stplan::result& found, std::string console, std::string messages) {
  py::dict fields;
  fields["goal_reached"] = found.goal_reached;
  fields["arrival_t"] =
      found.arrival_t ? py::object(py::int_(*found.arrival_t)) : py::object(py::none());
  fields["path"] = path_array(found);
  fields["states_reached"] = found.figures.states_reached;
  fields["arrivals"] = found.figures.arrivals;
  py::dict seconds;
  seconds["load"] = found.seconds.load;
  seconds["swept_paths"] = found.seconds.swept_paths;
  seconds["index"] = found.seconds.index;
  seconds["search"] = found.seconds.search;
  seconds["report"] = found.seconds.report;
  fields["seconds"] = seconds;
  fields["console"] = py::bytes(console);
  fields["messages"] = std::move(messages);
  return fields;
}

// The options of a plan, already checked by the package.
struct plan_request {
  bool full = false;
  double margin = 0;
  stplan::problem problem;
  std::string final_path_file;
  bool console = false;
};

stplan::options options_of(const plan_request& request, FILE* console, FILE* messages) {
  stplan::options how;
  how.collision = request.full ? stplan::collision_mode::full : stplan::collision_mode::probes;
  how.margin = request.margin;
  how.problem = request.problem;
  how.final_path_file = request.final_path_file;
  how.console = request.console ? console : nullptr;
  how.messages = messages;
  return how;
}

// The outcome of a plan without the interpreter's lock: a fault or the result with its texts.
struct plan_outcome {
  std::optional<stplan::error> fault;
  bool streams_failed = false;
  stplan::result found;
  std::string console, messages;
};

py::tuple outcome_tuple(plan_outcome& done) {
  if (done.streams_failed) {
    return py::make_tuple(own_fault("out_of_memory", "Out of memory: the plan's streams cannot be opened"),
                          py::none());
  }
  if (done.fault) return py::make_tuple(fault_tuple(*done.fault), py::none());
  return py::make_tuple(py::none(), result_fields(done.found, std::move(done.console),
                                                  std::move(done.messages)));
}

// Plans the scenario's texts with the request, the lock released.
plan_outcome plan_texts(const stplan::scenario& texts, const plan_request& request) {
  plan_outcome done;
  memory_sink console, messages;
  if (console.file() == nullptr || messages.file() == nullptr) {
    done.streams_failed = true;
    return done;
  }
  done.fault = stplan::plan(texts, options_of(request, console.file(), messages.file()), done.found);
  done.console = console.text();
  done.messages = messages.text();
  return done;
}

// The obstacles as obstacles.txt gives them, for the audit: the count, then x;y;t a line.
std::string obstacles_text(std::span<const int32_t> xyt) {
  std::string text = "N:" + std::to_string(xyt.size() / 3) + '\n';
  text.reserve(text.size() + xyt.size() * 6);
  char line[40];
  for (std::size_t i = 0; i + 2 < xyt.size(); i += 3) {
    const int n = std::snprintf(line, sizeof line, "%d;%d;%d\n", xyt[i], xyt[i + 1], xyt[i + 2]);
    text.append(line, static_cast<std::size_t>(n));
  }
  return text;
}

// Whether a step of the path hits an obstacle of the texts, by the library's audit against
// the discs widened by margin: (fault or none, collides).
std::pair<std::optional<stplan::error>, bool> audit_collides(const stplan::scenario& texts,
                                                             const stplan::result& found,
                                                             double margin) {
  stplan::audit checked;
  std::optional<stplan::error> fault = stplan::audit_path(texts, found, checked, margin);
  return {std::move(fault), checked.colliding_steps > 0};
}

// The four texts of a planned folder, kept for the audit of its path.
struct folder_texts {
  stplan::scenario texts;
};

// A folder's moves, velocities and swept paths, loaded once, planned against obstacles given in
// memory; its texts kept for the audits. Immutable once made, so threads share it.
struct planner {
  stplan::planner loaded;
  stplan::scenario texts;
};

// The library's path, goal first, from the package's (N, 4) array, start first.
stplan::result result_of_path(const py::array_t<int32_t, py::array::c_style>& path) {
  stplan::result found;
  const auto rows = path.unchecked<2>();
  for (py::ssize_t i = rows.shape(0); i-- > 0;) {
    stplan::path_node node;
    node.x = static_cast<uint16_t>(rows(i, 0));
    node.y = static_cast<uint16_t>(rows(i, 1));
    node.t = static_cast<uint16_t>(rows(i, 2));
    node.velocity_class = static_cast<uint16_t>(rows(i, 3));
    found.path.push_back(node);
  }
  return found;
}

// The obstacle array's values, checked by the package to be int32, C-ordered and (M, 3).
std::span<const int32_t> span_of(const py::array_t<int32_t, py::array::c_style>& xyt) {
  return {xyt.data(), static_cast<std::size_t>(xyt.size())};
}

py::tuple audited_tuple(const std::pair<std::optional<stplan::error>, bool>& audited) {
  if (audited.first) return py::make_tuple(fault_tuple(*audited.first), py::none());
  return py::make_tuple(py::none(), audited.second);
}

// The problem of the package's (start, goal, goal time) tuples, checked by it.
using start_values = std::array<int, 4>;
using goal_values = std::array<int, 3>;

stplan::problem problem_of(const start_values& start, const goal_values& goal, int goal_t) {
  return {.start_x = start[0], .start_y = start[1], .start_t = start[2], .start_v = start[3],
          .goal_x = goal[0], .goal_y = goal[1], .goal_v = goal[2], .goal_t = goal_t};
}

py::tuple problem_tuple(const stplan::problem& p) {
  return py::make_tuple(py::make_tuple(p.start_x, p.start_y, p.start_t, p.start_v),
                        py::make_tuple(p.goal_x, p.goal_y, p.goal_v), p.goal_t);
}

// The first of start, goal and goal time that cannot be planned, each checked on its own over
// the default problem, so that the fault names it: (key, the library's message), or none.
py::object problem_fault(const start_values& start, const goal_values& goal, int goal_t) {
  const stplan::problem fallback;
  const std::pair<const char*, stplan::problem> keys[] = {
      {"start", problem_of(start, {fallback.goal_x, fallback.goal_y, fallback.goal_v},
                           fallback.goal_t)},
      {"goal", problem_of({fallback.start_x, fallback.start_y, fallback.start_t, fallback.start_v},
                          goal, fallback.goal_t)},
      {"goal_time",
       problem_of({fallback.start_x, fallback.start_y, fallback.start_t, fallback.start_v},
                  {fallback.goal_x, fallback.goal_y, fallback.goal_v}, goal_t)},
  };
  for (const auto& [key, asked] : keys) {
    if (std::optional<stplan::error> fault = stplan::check_problem(asked)) {
      return py::make_tuple(key, fault->message);
    }
  }
  return py::none();
}

plan_request request_of(bool full, double margin, const start_values& start,
                        const goal_values& goal, int goal_t, std::string final_path_file,
                        bool console) {
  return {.full = full, .margin = margin, .problem = problem_of(start, goal, goal_t),
          .final_path_file = std::move(final_path_file), .console = console};
}

}  // namespace

PYBIND11_MODULE(_stplan, m) {
  m.doc() = "The stplan library under the stplan package; use the package, not this module.";
  m.def("version", [] { return std::string(stplan::version()); },
        "The library's version, MAJOR.MINOR.PATCH.");

  m.def("check_problem", &problem_fault,
        "(key, message) of the first of start, goal, goal_time that cannot be planned, or None.",
        py::arg("start"), py::arg("goal"), py::arg("goal_time"));

  m.def(
      "load_problem",
      [](const std::string& folder) {
        stplan::problem found;
        if (std::optional<stplan::error> fault = stplan::load_problem(folder, found)) {
          return py::make_tuple(fault_tuple(*fault), py::none());
        }
        return py::make_tuple(py::none(), problem_tuple(found));
      },
      "(fault, (start, goal, goal_time)): the folder's problem.txt, or the default problem.",
      py::arg("folder"));

  py::class_<folder_texts>(m, "FolderTexts", "The four texts of a planned folder.")
      .def(
          "collides",
          [](const folder_texts& self, const py::array_t<int32_t, py::array::c_style>& path,
             double margin) {
            const stplan::result found = result_of_path(path);
            std::pair<std::optional<stplan::error>, bool> audited;
            {
              py::gil_scoped_release unlocked;
              audited = audit_collides(self.texts, found, margin);
            }
            return audited_tuple(audited);
          },
          "(fault, bool): whether a step of the path (N, 4) hits an obstacle.", py::arg("path"),
          py::arg("margin"));

  m.def(
      "plan_folder",
      [](const std::string& folder, bool full, double margin, const start_values& start,
         const goal_values& goal, int goal_t, std::string final_path_file, bool console) {
        const plan_request request = request_of(full, margin, start, goal, goal_t,
                                                std::move(final_path_file), console);
        plan_outcome done;
        folder_texts kept;
        {
          py::gil_scoped_release unlocked;
          done.fault = stplan::load_folder(folder, kept.texts);
          if (!done.fault) done = plan_texts(kept.texts, request);
        }
        return py::make_tuple(outcome_tuple(done), std::move(kept));
      },
      "((fault, fields), texts): the folder planned as the planner plans it.", py::arg("folder"),
      py::arg("full"), py::arg("margin"), py::arg("start"), py::arg("goal"), py::arg("goal_time"),
      py::arg("final_path_file"), py::arg("console"));

  m.def(
      "load_obstacles",
      [](const std::string& file) {
        std::vector<int32_t> xyt;
        std::optional<stplan::error> fault;
        {
          py::gil_scoped_release unlocked;
          fault = stplan::load_obstacles(file, xyt);
        }
        if (fault) return py::make_tuple(fault_tuple(*fault), py::none());
        py::array_t<int32_t> array({static_cast<py::ssize_t>(xyt.size() / 3), py::ssize_t{3}});
        std::copy(xyt.begin(), xyt.end(), array.mutable_data());
        return py::make_tuple(py::none(), array);
      },
      "(fault, array): the obstacle centres of an obstacle file, (M, 3) int32.", py::arg("file"));

  py::class_<planner>(m, "Planner", "A folder's primitives loaded once.")
      .def_static(
          "load",
          [](const std::string& folder) {
            planner made;
            std::optional<stplan::error> fault;
            {
              py::gil_scoped_release unlocked;
              fault = stplan::load_folder(folder, made.texts);
              if (!fault) fault = stplan::planner::load(made.texts, made.loaded);
            }
            if (fault) return py::make_tuple(fault_tuple(*fault), py::none());
            return py::make_tuple(py::none(), std::move(made));
          },
          "(fault, planner): the folder's moves, velocities and swept paths.", py::arg("folder"))
      .def(
          "plan",
          [](const planner& self, const py::array_t<int32_t, py::array::c_style>& xyt, bool full,
             double margin, const start_values& start, const goal_values& goal, int goal_t,
             bool console) {
            const plan_request request =
                request_of(full, margin, start, goal, goal_t, std::string(), console);
            const std::span<const int32_t> values = span_of(xyt);
            plan_outcome done;
            {
              py::gil_scoped_release unlocked;
              memory_sink console_text, messages;
              if (console_text.file() == nullptr || messages.file() == nullptr) {
                done.streams_failed = true;
              } else {
                done.fault = self.loaded.plan(
                    values, options_of(request, console_text.file(), messages.file()), done.found);
                done.console = console_text.text();
                done.messages = messages.text();
              }
            }
            return outcome_tuple(done);
          },
          "(fault, fields): the obstacles, (M, 3) int32 C-ordered, planned.", py::arg("obstacles"),
          py::arg("full"), py::arg("margin"), py::arg("start"), py::arg("goal"),
          py::arg("goal_time"), py::arg("console"))
      .def(
          "collides",
          [](const planner& self, const py::array_t<int32_t, py::array::c_style>& xyt,
             const py::array_t<int32_t, py::array::c_style>& path, double margin) {
            const stplan::result found = result_of_path(path);
            const std::span<const int32_t> values = span_of(xyt);
            std::pair<std::optional<stplan::error>, bool> audited;
            {
              py::gil_scoped_release unlocked;
              stplan::scenario texts = self.texts;
              texts.obstacles = obstacles_text(values);
              texts.obstacles_name = "obstacles";
              audited = audit_collides(texts, found, margin);
            }
            return audited_tuple(audited);
          },
          "(fault, bool): whether a step of the path (N, 4) hits an obstacle.",
          py::arg("obstacles"), py::arg("path"), py::arg("margin"));
}
