// SPDX-License-Identifier: Apache-2.0
// The temporary files of the writers that are in progress, removed when SIGINT, SIGTERM or SIGHUP
// ends the process, so that a stopped run leaves no half-written file beside the one it was
// replacing.
//
// A signal handler can reach only what is static, so this is the one table of the project that
// is shared by the whole process: a fixed number of slots, each a name and an atomic state, that
// writers fill just before they create a temporary file and empty once it is renamed or removed.
// The handler reads it without locks or allocation (async-signal-safe), unlinks every name in
// it, and then lets the signal end the process as it would have without the handler.
#pragma once

#include <cstddef>

namespace stplan::core {

// Slots of the table: writers at the same time in one process (a batch's output and each
// worker's final_path.txt among them). A name that finds no free slot is simply not removed by a
// signal.
inline constexpr std::size_t TEMPORARY_FILE_SLOTS = 64;

// Longest name a slot holds, with its terminating zero; a longer one is not registered.
inline constexpr std::size_t TEMPORARY_FILE_NAME_SIZE = 4096;

/// Records name as a temporary file to remove if a signal ends the process. Returns the slot to
/// give back to forget_temporary_file, or -1 when the table is full or the name too long.
/// Thread-safe; may be called before the file exists (a signal then finds nothing to unlink).
int remember_temporary_file(const char* name);

/// Empties the slot remember_temporary_file returned (nothing for -1). Call it once the file has
/// been renamed into place or removed.
void forget_temporary_file(int slot);

/// Unlinks every temporary file recorded; async-signal-safe, for a program's own signal handler
/// when it is about to end the process.
void remove_temporary_files();

/// Installs the handler for SIGINT, SIGTERM and SIGHUP where their action is the default one (a
/// signal that is ignored, as under nohup, or that the program handles itself, is left alone).
/// The handler removes the temporary files, restores the default action and raises the signal
/// again, so the process ends as it would have (status and core dump alike). Call once, early in
/// main.
void remove_temporary_files_on_signals();

}  // namespace stplan::core
