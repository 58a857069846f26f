// SPDX-License-Identifier: Apache-2.0
// Which forms the library is built with. Every fast form has a straightforward reference form
// beside it that it is checked against; a build with STPLAN_REFERENCE defined (the CMake option
// of that name, and the benchmark's twin of the planner) runs the reference forms throughout.
// This is the one place that reads the macro.
#pragma once

namespace stplan::core {

#ifdef STPLAN_REFERENCE
inline constexpr bool USE_REFERENCE_FORMS = true;
#else
inline constexpr bool USE_REFERENCE_FORMS = false;
#endif

}  // namespace stplan::core
