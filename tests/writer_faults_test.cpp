// SPDX-License-Identifier: Apache-2.0
// The writers run as a user does where saving is hard: a folder that may not be written, a folder
// shared by a group and used by two users in turn, temporary names planted ahead, links, FIFOs,
// a full disk and signals that stop a run half-way. Every run has a time limit. The tests that
// need other users or a mount run as root only and are skipped otherwise.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "run_helper.h"
#include "support/replacement_file.h"
#include "support/temporary_files.h"

using namespace stplan::core;

namespace fs = std::filesystem;

namespace {

constexpr unsigned kSecondsPerRun = 20;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Users of the tests that run as root: two who share a group, and that group.
constexpr uid_t kUserA = 60401;
constexpr uid_t kUserB = 60402;
constexpr gid_t kSharedGroup = 60400;

bool is_root() {
  return ::geteuid() == 0;
}

// Who runs a program: this process's user, or (as root, through setpriv) another.
struct run_as {
  uid_t uid = static_cast<uid_t>(-1);  // -1: this process's user
  gid_t gid = static_cast<gid_t>(-1);
  std::vector<gid_t> groups;
  mode_t umask_bits = 022;
};

struct finished_run {
  std::string out, err;
  int status = -1;  // exit status; -1 when a signal ended the process
  int signal = 0;
};

// A started program with its output going to files of a capture folder.
struct started_run {
  pid_t pid = -1;
  temp_dir capture;
};

// Starts binary with args in cwd as who, standard input closed, killed by SIGALRM after
// kSecondsPerRun; before_exec runs in the child first (it knows the child's pid).
void start(started_run& run, const std::string& binary, const std::vector<std::string>& args,
           const fs::path& cwd, const run_as& who = {},
           const std::function<void()>& before_exec = {}) {
  std::vector<std::string> words;
  if (who.uid != static_cast<uid_t>(-1)) {
    std::string groups;
    for (const gid_t group : who.groups) {
      if (!groups.empty()) groups += ',';
      groups += std::to_string(group);
    }
    words = {kSetpriv, "--reuid=" + std::to_string(who.uid), "--regid=" + std::to_string(who.gid)};
    words.push_back(groups.empty() ? "--clear-groups" : "--groups=" + groups);
    words.push_back("--");
  }
  words.push_back(binary);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const std::string out_file = (run.capture.path / "stdout").string();
  const std::string err_file = (run.capture.path / "stderr").string();
  run.pid = fork();
  if (run.pid == 0) {
    const int out_fd = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out_fd < 0 || err_fd < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(out_fd, STDOUT_FILENO);
    dup2(err_fd, STDERR_FILENO);
    close(out_fd);
    close(err_fd);
    close(STDIN_FILENO);
    umask(who.umask_bits);
    if (before_exec) before_exec();
    alarm(kSecondsPerRun);  // SIGALRM ends a run that hangs
    execv(argv[0], argv.data());
    _exit(127);
  }
}

finished_run wait_for(started_run& run) {
  int wait_status = 0;
  waitpid(run.pid, &wait_status, 0);
  finished_run done;
  if (WIFEXITED(wait_status)) done.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) done.signal = WTERMSIG(wait_status);
  done.out = read_file(run.capture.path / "stdout");
  done.err = read_file(run.capture.path / "stderr");
  return done;
}

finished_run run_limited(const std::string& binary, const std::vector<std::string>& args,
                         const fs::path& cwd, const run_as& who = {},
                         const std::function<void()>& before_exec = {}) {
  started_run run;
  start(run, binary, args, cwd, who, before_exec);
  return wait_for(run);
}


const std::vector<std::string> kInputNames = {"collision_paths.txt", "moves.txt", "obstacles.txt",
                                              "velocities.txt"};
std::vector<std::string> inputs_and_path() {
  std::vector<std::string> names = kInputNames;
  names.insert(names.begin() + 1, "final_path.txt");
  return names;
}

// The bundled data folder beside a working folder, in a fresh temporary folder that other users
// may enter.
struct data_folder : bundled_folder {
  data_folder() { fs::permissions(root.path, fs::perms(0755)); }
  // Hands the folder (not the files in it) to a user.
  void give_to(uid_t uid, gid_t gid) const {
    EXPECT_EQ(chown(data.c_str(), uid, gid), 0);
    EXPECT_EQ(chown(work.c_str(), uid, gid), 0);
  }
};

const std::string& bundled_path() {
  static const std::string path = [] {
    const data_folder folder;
    run_limited(STPLAN_BINARY, {}, folder.work);
    return read_file(folder.data / "final_path.txt");
  }();
  return path;
}

struct stat status_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
  return status;
}

// A user that may not write to a read-only folder: another user as root (who writes anywhere),
// else this process's own.
run_as folder_user() {
  run_as who;
  if (is_root()) who = {.uid = kUserA, .gid = kUserA, .groups = {}, .umask_bits = 022};
  return who;
}

// Whether other users can run the build here (setpriv exists, and the build's folders let them
// in); the tests that run as them are skipped otherwise.
bool other_users_can_run() {
  static const bool can = [] {
    if (access(kSetpriv, X_OK) != 0) return false;
    const data_folder folder;
    const run_as who{.uid = kUserB, .gid = kUserB, .groups = {kSharedGroup}, .umask_bits = 022};
    return run_limited(STPLAN_BINARY, {"--version"}, folder.work, who).status == 0;
  }();
  return can;
}

#define SKIP_UNLESS_OTHER_USERS_CAN_RUN()                                           \
  if (is_root() && !other_users_can_run())                                          \
  GTEST_SKIP() << "other users cannot run the build here (no setpriv, or its folders " \
                  "are closed to them)"

// ---- The planner's final_path.txt ----------------------------------------------------------

// A folder the user may not write to, and what stands at final_path.txt in it.
struct read_only_case {
  const char* name;
  std::function<void(const data_folder&, const fs::path& outside)> place;
  int status;
  std::string err;
  std::function<void(const data_folder&, const fs::path& outside)> check;
};

TEST(ReadOnlyFolder, APlainWriteIsWhatSaves) {
  SKIP_UNLESS_OTHER_USERS_CAN_RUN();
  const std::string denied = "Failed to save final_path\n../Data/final_path.txt: ";
  const std::vector<read_only_case> cases = {
      {"a writable file, written in place",
       [](const data_folder& f, const fs::path&) {
         write_file(f.data / "final_path.txt", "an older path, longer than the new one\n" +
                                                   std::string(1000, '.'));
         fs::permissions(f.data / "final_path.txt", fs::perms(0666));
       },
       0, "",
       [](const data_folder& f, const fs::path&) {
         EXPECT_EQ(read_file(f.data / "final_path.txt"), bundled_path());
       }},
      {"no file", [](const data_folder&, const fs::path&) {}, 1, denied + "Permission denied\n",
       [](const data_folder& f, const fs::path&) {
         EXPECT_FALSE(fs::exists(f.data / "final_path.txt"));
       }},
      {"a file that may not be written",
       [](const data_folder& f, const fs::path&) {
         write_file(f.data / "final_path.txt", "old\n");
         fs::permissions(f.data / "final_path.txt", fs::perms(0444));
       },
       1, denied + "Permission denied\n",
       [](const data_folder& f, const fs::path&) {
         EXPECT_EQ(read_file(f.data / "final_path.txt"), "old\n");
       }},
      {"a link to a writable file, not written through",
       [](const data_folder& f, const fs::path& outside) {
         write_file(outside, "old\n");
         fs::permissions(outside, fs::perms(0666));
         fs::create_symlink(outside, f.data / "final_path.txt");
       },
       1, denied + "a symbolic link that cannot be replaced: Permission denied\n",
       [](const data_folder& f, const fs::path& outside) {
         EXPECT_TRUE(fs::is_symlink(f.data / "final_path.txt"));
         EXPECT_EQ(read_file(outside), "old\n");
       }},
      {"a hard link to a writable file, not written through",
       [](const data_folder& f, const fs::path& outside) {
         write_file(outside, "old\n");
         fs::permissions(outside, fs::perms(0666));
         fs::create_hard_link(outside, f.data / "final_path.txt");
       },
       1, denied + "a hard link that cannot be replaced: Permission denied\n",
       [](const data_folder&, const fs::path& outside) { EXPECT_EQ(read_file(outside), "old\n"); }},
      {"a FIFO, refused without waiting",
       [](const data_folder& f, const fs::path&) {
         ASSERT_EQ(mkfifo((f.data / "final_path.txt").c_str(), 0666), 0);
       },
       1, denied + "not a regular file (a FIFO)\n",
       [](const data_folder& f, const fs::path&) {
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(f.data / "final_path.txt")));
       }},
  };
  const run_as who = folder_user();
  for (const read_only_case& c : cases) {
    const data_folder folder;
    const fs::path outside = folder.root.path / "outside.txt";
    c.place(folder, outside);
    const bool had_file = fs::is_regular_file(fs::symlink_status(folder.data / "final_path.txt"));
    const ino_t inode = had_file ? status_of(folder.data / "final_path.txt").st_ino : 0;
    if (is_root()) {
      folder.give_to(who.uid, who.gid);
      if (fs::exists(fs::symlink_status(folder.data / "final_path.txt"))) {
        ASSERT_EQ(lchown((folder.data / "final_path.txt").c_str(), who.uid, who.gid), 0);
      }
    }
    fs::permissions(folder.data, fs::perms(0555));
    const finished_run run = run_limited(STPLAN_BINARY, {}, folder.work, who);
    fs::permissions(folder.data, fs::perms(0755));
    EXPECT_EQ(run.signal, 0) << c.name << ": the run hung or crashed";
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    c.check(folder, outside);
    if (had_file && c.status == 0) {
      EXPECT_EQ(status_of(folder.data / "final_path.txt").st_ino, inode) << c.name;
    }
    EXPECT_EQ(names_in(folder.data).size(), 4u + fs::exists(fs::symlink_status(
                                                      folder.data / "final_path.txt")))
        << c.name << ": a file was left behind";
  }
}

TEST(SharedFolder, TwoUsersOfAGroupSaveInTurnAndTheFileKeepsItsOwner) {
  if (!is_root()) GTEST_SKIP() << "needs root, to run as two users";
  SKIP_UNLESS_OTHER_USERS_CAN_RUN();
  const data_folder folder;
  // A folder of the group that its new files join (set-group-ID), files writable by the group.
  folder.give_to(0, kSharedGroup);
  fs::permissions(folder.data, fs::perms(02775));
  fs::permissions(folder.work, fs::perms(0777));
  const run_as a{.uid = kUserA, .gid = kUserA, .groups = {kSharedGroup}, .umask_bits = 002};
  const run_as b{.uid = kUserB, .gid = kUserB, .groups = {kSharedGroup}, .umask_bits = 002};
  const fs::path saved = folder.data / "final_path.txt";
  for (const run_as* who : {&a, &b, &a, &b}) {
    const finished_run run = run_limited(STPLAN_BINARY, {}, folder.work, *who);
    EXPECT_EQ(run.status, 0) << "user " << who->uid << ": " << run.err;
    EXPECT_EQ(run.err, "") << "user " << who->uid;
    const struct stat status = status_of(saved);
    EXPECT_EQ(status.st_uid, kUserA) << "after user " << who->uid;
    EXPECT_EQ(status.st_gid, kSharedGroup) << "after user " << who->uid;
    EXPECT_EQ(status.st_mode & 07777, 0664u) << "after user " << who->uid;
    EXPECT_EQ(read_file(saved), bundled_path());
  }
  EXPECT_EQ(names_in(folder.data), inputs_and_path());
}

TEST(SharedFolder, AReplacementKeepsTheOldFilesOwnerWhereItMay) {
  if (!is_root()) GTEST_SKIP() << "needs root, to give files to other users";
  // Root's run replaces the file of user A with a new file, and hands it back to A.
  const data_folder folder;
  const fs::path saved = folder.data / "final_path.txt";
  write_file(saved, "old\n");
  ASSERT_EQ(chown(saved.c_str(), kUserA, kSharedGroup), 0);
  fs::permissions(saved, fs::perms(0640));
  const ino_t inode = status_of(saved).st_ino;
  const finished_run run = run_limited(STPLAN_BINARY, {}, folder.work);
  EXPECT_EQ(run.status, 0) << run.err;
  const struct stat status = status_of(saved);
  EXPECT_NE(status.st_ino, inode) << "replaced, not written in place";
  EXPECT_EQ(status.st_uid, kUserA);
  EXPECT_EQ(status.st_gid, kSharedGroup);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(read_file(saved), bundled_path());
}

TEST(TemporaryNames, NamesPlantedAheadDoNotStopTheSave) {
  // Every name that a pid and a counter would give the run, planted before it starts (the child
  // knows its own pid, which the planner keeps), as anyone who may write to the folder could.
  const data_folder folder;
  const fs::path data = folder.data;
  const auto plant = [data] {
    const std::string stem = (data / ".final_path.txt.").string() + std::to_string(getpid()) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
      const int fd = open((stem + std::to_string(attempt)).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) close(fd);
    }
  };
  const finished_run run = run_limited(STPLAN_BINARY, {}, folder.work, {}, plant);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(read_file(folder.data / "final_path.txt"), bundled_path());
  EXPECT_EQ(names_in(folder.data).size(), 5u + 100u) << "the planted names are left as they are";
}

TEST(TemporaryNames, NoneIsLeftAfterARun) {
  const data_folder folder;
  for (int run_number = 0; run_number < 3; ++run_number) {
    const finished_run run = run_limited(STPLAN_BINARY, {}, folder.work);
    EXPECT_EQ(run.status, 0);
  }
  EXPECT_EQ(names_in(folder.data), inputs_and_path());
}

TEST(UnchangedPath, AFileThatHoldsItIsLeftAloneAndAnyOtherIsReplaced) {
  const data_folder folder;
  const fs::path saved = folder.data / "final_path.txt";
  ASSERT_EQ(run_limited(STPLAN_BINARY, {}, folder.work).status, 0);
  // Left alone: the same file, its time of change as it was.
  const struct timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, saved.c_str(), long_ago, 0), 0);
  const struct stat before = status_of(saved);
  EXPECT_EQ(run_limited(STPLAN_BINARY, {}, folder.work).status, 0);
  const struct stat after = status_of(saved);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
  // One byte more, and it is replaced.
  write_file(saved, bundled_path() + "\n");
  const ino_t longer = status_of(saved).st_ino;
  EXPECT_EQ(run_limited(STPLAN_BINARY, {}, folder.work).status, 0);
  EXPECT_NE(status_of(saved).st_ino, longer);
  EXPECT_EQ(read_file(saved), bundled_path());
  // A link to a file that holds the path is replaced all the same.
  const fs::path outside = folder.root.path / "outside.txt";
  fs::rename(saved, outside);
  fs::create_symlink(outside, saved);
  EXPECT_EQ(run_limited(STPLAN_BINARY, {}, folder.work).status, 0);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saved)));
  EXPECT_EQ(names_in(folder.data), inputs_and_path());
}

TEST(UnchangedPath, AFileThatHoldsItButMayNotBeWrittenFailsAsAWriteWould) {
  SKIP_UNLESS_OTHER_USERS_CAN_RUN();
  const data_folder folder;
  const fs::path saved = folder.data / "final_path.txt";
  ASSERT_EQ(run_limited(STPLAN_BINARY, {}, folder.work).status, 0);
  const run_as who = folder_user();
  if (is_root()) folder.give_to(who.uid, who.gid);
  fs::permissions(saved, fs::perms(0444));
  const finished_run run = run_limited(STPLAN_BINARY, {}, folder.work, who);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to save final_path\n../Data/final_path.txt: Permission denied\n");
  EXPECT_EQ(read_file(saved), bundled_path());
}

// ---- Signals ---------------------------------------------------------------------------------

// In a child: a replacement of file in progress, then the signal; the child's end.
int replace_and_raise(const fs::path& file, int signal_number) {
  const pid_t child = fork();
  if (child == 0) {
    remove_temporary_files_on_signals();
    replacement_file_t replacement;
    if (!replacement.open(file.c_str()) || !replacement.write("half of the new text")) _exit(3);
    std::fflush(replacement.stream());
    raise(signal_number);
    _exit(4);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  return wait_status;
}

TEST(Signals, EachRemovesTheTemporaryFileAndEndsTheProcessAsItWould) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const temp_dir folder;
    write_file(folder.path / "final_path.txt", "old\n");
    const int wait_status = replace_and_raise(folder.path / "final_path.txt", signal_number);
    EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal_number)
        << strsignal(signal_number) << ": status " << wait_status;
    EXPECT_EQ(names_in(folder.path), std::vector<std::string>{"final_path.txt"})
        << strsignal(signal_number);
    EXPECT_EQ(read_file(folder.path / "final_path.txt"), "old\n") << strsignal(signal_number);
  }
}

TEST(Signals, AnIgnoredSignalStaysIgnored) {
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGHUP, SIG_IGN);
    remove_temporary_files_on_signals();
    raise(SIGHUP);
    _exit(0);
  }
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
}

TEST(Signals, AGeneratorStoppedWhileWritingLeavesTheOldScenarioAndNoTemporaryFile) {
  // A large scenario takes some tens of milliseconds to write: the signal comes once a
  // temporary file is seen.
  const std::vector<std::string> large = {"--max-moves=499", "--max-dt=30", "--footprint=31",
                                          "--random=20000", "out"};
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    const temp_dir folder;
    ASSERT_EQ(run_limited(STPLAN_GEN_BINARY, {"out"}, folder.path).status, 0);
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
      // What is there before the run (after an earlier attempt that finished, the large one).
      std::map<std::string, std::string> old;
      for (const std::string& name : kInputNames) old[name] = read_file(folder.path / "out" / name);
      started_run run;
      start(run, STPLAN_GEN_BINARY, large, folder.path);
      int wait_status = 0;
      // The swept paths are written second of four, and take the longest.
      while (!caught && waitpid(run.pid, &wait_status, WNOHANG) == 0) {
        for (const std::string& name : names_in(folder.path / "out")) {
          if (name.starts_with(".collision_paths.txt.")) caught = true;
        }
      }
      if (!caught) continue;  // it finished first: try again
      kill(run.pid, signal_number);
      const finished_run done = wait_for(run);
      EXPECT_EQ(done.signal, signal_number) << strsignal(signal_number);
      EXPECT_EQ(names_in(folder.path / "out"), kInputNames) << strsignal(signal_number);
      for (const std::string& name : kInputNames) {
        EXPECT_EQ(read_file(folder.path / "out" / name), old[name])
            << strsignal(signal_number) << ": " << name;
      }
    }
    EXPECT_TRUE(caught) << strsignal(signal_number) << ": no run was caught while writing";
  }
}

// ---- stplan-gen ------------------------------------------------------------------------------

struct generator_case {
  const char* name;
  std::function<void(const fs::path& out, const fs::path& outside)> place;
  int status;
  std::string err;  // with OUT standing for the output folder
  std::function<void(const fs::path& out, const fs::path& outside)> check;
};

TEST(GeneratorFiles, WrittenLikeThePlanners) {
  const std::vector<generator_case> cases = {
      {"a link, replaced and its target left alone",
       [](const fs::path& out, const fs::path& outside) {
         write_file(outside, "someone else's\n");
         fs::remove(out / "obstacles.txt");
         fs::create_symlink(outside, out / "obstacles.txt");
       },
       0, "",
       [](const fs::path& out, const fs::path& outside) {
         EXPECT_EQ(read_file(outside), "someone else's\n");
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "obstacles.txt")));
       }},
      {"a FIFO, refused without waiting and nothing renamed",
       [](const fs::path& out, const fs::path&) {
         fs::remove(out / "velocities.txt");
         ASSERT_EQ(mkfifo((out / "velocities.txt").c_str(), 0644), 0);
       },
       1, "stplan-gen: cannot write out/velocities.txt: not a regular file (a FIFO)\n",
       [](const fs::path& out, const fs::path&) {
         EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out / "velocities.txt")));
       }},
      {"a link to a device, replaced",
       [](const fs::path& out, const fs::path&) {
         fs::remove(out / "moves.txt");
         fs::create_symlink("/dev/null", out / "moves.txt");
       },
       0, "",
       [](const fs::path& out, const fs::path&) {
         EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "moves.txt")));
       }},
  };
  for (const generator_case& c : cases) {
    const temp_dir folder;
    const fs::path out = folder.path / "out";
    // The old scenario: an empty road; the new one the default.
    ASSERT_EQ(run_limited(STPLAN_GEN_BINARY, {"--empty-road", "out"}, folder.path).status, 0);
    const std::string old_moves = read_file(out / "moves.txt");
    const std::string old_obstacles = read_file(out / "obstacles.txt");
    c.place(out, folder.path / "outside.txt");
    const finished_run run = run_limited(STPLAN_GEN_BINARY, {"out"}, folder.path);
    EXPECT_EQ(run.signal, 0) << c.name << ": the run hung or crashed";
    EXPECT_EQ(run.status, c.status) << c.name;
    EXPECT_EQ(run.err, c.err) << c.name;
    c.check(out, folder.path / "outside.txt");
    if (c.status != 0) {
      EXPECT_EQ(read_file(out / "obstacles.txt"), old_obstacles) << c.name << ": renamed";
    } else {
      EXPECT_NE(read_file(out / "obstacles.txt"), old_obstacles) << c.name;
    }
    EXPECT_EQ(names_in(out), kInputNames) << c.name << ": a file was left behind";
  }
}

TEST(GeneratorFiles, ADeviceAtANameIsRefusedAndNothingRenamed) {
  if (!is_root()) GTEST_SKIP() << "needs root, to make a device node";
  const temp_dir folder;
  const fs::path out = folder.path / "out";
  // The old scenario has fewer moves than the new one.
  ASSERT_EQ(run_limited(STPLAN_GEN_BINARY, {"--max-moves=5", "out"}, folder.path).status, 0);
  const std::string old_moves = read_file(out / "moves.txt");
  fs::remove(out / "obstacles.txt");
  if (mknod((out / "obstacles.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here";
  }
  const finished_run run = run_limited(STPLAN_GEN_BINARY, {"out"}, folder.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "stplan-gen: cannot write out/obstacles.txt: not a regular file (a character device)\n");
  EXPECT_EQ(read_file(out / "moves.txt"), old_moves) << "renamed before every file was complete";
  EXPECT_TRUE(S_ISCHR(status_of(out / "obstacles.txt").st_mode));
  EXPECT_EQ(names_in(out), kInputNames);
}

// A small tmpfs mounted for the test; unmounted when it goes.
struct small_tmpfs {
  temp_dir root;
  bool mounted = false;
  explicit small_tmpfs(const char* size) {
    const std::string options = std::string("size=") + size + ",mode=0755";
    mounted = mount("tmpfs", root.path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~small_tmpfs() {
    if (mounted) umount2(root.path.c_str(), MNT_DETACH);
  }
};

TEST(FullDisk, TheGeneratorLeavesTheOldScenarioWholeAndThePlannerPlansIt) {
  if (!is_root()) GTEST_SKIP() << "needs root, to mount a small tmpfs";
  const small_tmpfs disk("1m");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path data = disk.root.path / "Data";
  fs::create_directory(disk.root.path / "work");
  ASSERT_EQ(run_limited(STPLAN_GEN_BINARY, {"Data"}, disk.root.path).status, 0);
  std::map<std::string, std::string> old;
  for (const std::string& name : kInputNames) old[name] = read_file(data / name);
  // Some 20 MB of swept paths do not fit.
  const finished_run run = run_limited(
      STPLAN_GEN_BINARY, {"--max-moves=499", "--max-dt=30", "--footprint=31", "Data"},
      disk.root.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "stplan-gen: cannot write Data/collision_paths.txt: No space left on device\n");
  EXPECT_EQ(names_in(data), kInputNames);
  for (const std::string& name : kInputNames) EXPECT_EQ(read_file(data / name), old[name]) << name;
  const finished_run planned = run_limited(STPLAN_BINARY, {}, disk.root.path / "work");
  EXPECT_EQ(planned.status, 0) << planned.err;
}

TEST(FullDisk, ThePlannerKeepsTheOldPathAndSaysWhy) {
  if (!is_root()) GTEST_SKIP() << "needs root, to mount a small tmpfs";
  const small_tmpfs disk("256k");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here";
  const fs::path data = disk.root.path / "Data";
  fs::create_directory(data);
  for (const auto& [name, contents] : bundled_data()) write_file(data / name, contents);
  write_file(data / "final_path.txt", "old\n");
  {
    // Fill the disk to its last byte.
    const int fd = open((disk.root.path / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (write(fd, "x", 1) > 0) {
    }
    close(fd);
  }
  const finished_run run = run_limited(STPLAN_BINARY, {"Data"}, disk.root.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Failed to save final_path\nData/final_path.txt: No space left on device\n");
  EXPECT_EQ(read_file(data / "final_path.txt"), "old\n");
  EXPECT_EQ(names_in(data), inputs_and_path());
}

}  // namespace
