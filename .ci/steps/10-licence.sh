#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every source file carries the licence line at its head; `tools/spdx.py add` adds it.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 tools/spdx.py check
