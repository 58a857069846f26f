// SPDX-License-Identifier: Apache-2.0
// The bounds of the batch's readers: a line of a result file and a line of a folder list.
#pragma once

#include <cstddef>

// A record is a few hundred bytes and its error text is bounded; a megabyte is far beyond one.
constexpr std::size_t MAX_RECORD_LINE = std::size_t{1} << 20;

// The longest path the system opens.
constexpr std::size_t MAX_FOLDER_LINE = 4096;
