#!/usr/bin/env bash
# Checks the C++ layout that .clang-format sets: no line of a source or header under core/,
# platform/, tests/, bench/ or tools/ is wider than 100 columns (a wide character, as in the
# Japanese messages, takes two, as clang-format counts it); and, where clang-format is
# installed, the files listed in FORMATTED below are as clang-format would write them. Every
# finding is listed, one a line, as FILE:LINE: what; the status is 1 when there is any.
# Run from scripts/test.sh before the build; by hand: bash scripts/check_format.sh
set -euo pipefail
cd "$(dirname "$0")/.."

limit=100

# The files kept exactly as clang-format writes them. Add a file once it has been formatted
# whole; the rest are held to the column limit alone.
FORMATTED=(
  core/store/file_system.cpp
  core/store/file_system.h
  core/store/note_file.cpp
  core/store/note_file.h
  core/window/frame_placement.cpp
  core/window/frame_placement.h
  core/window/line_ends.cpp
  core/window/line_ends.h
  core/window/merged_copies.cpp
  core/window/merged_copies.h
  core/window/note_messages.cpp
  core/window/note_messages.h
  core/window/note_sync.cpp
  core/window/note_sync.h
  core/window/recheck_schedule.cpp
  core/window/recheck_schedule.h
  core/window/reconcile.cpp
  core/window/reconcile.h
  platform/posix/file_system_posix.cpp
  platform/win32/file_system_win32.cpp
  platform/win32/win32_handles.h
  tests/core/store/file_names_test.cpp
)

# The sources: those git knows (tracked, or new and not ignored), else every one on disk.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files --cached --others --exclude-standard -- core platform tests bench tools
  else
    find core platform tests bench tools -type f
  fi | grep -E '\.(c|cc|cpp|cxx|h|hh|hpp)$' | sort -u
}

failed=0

long=$(sources | python3 -c '
import sys, unicodedata
limit = int(sys.argv[1])
def width(line):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in line)
for name in sys.stdin.read().split("\n"):
    if not name:
        continue
    try:
        with open(name, encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                columns = width(line.rstrip("\r\n"))
                if columns > limit:
                    print(f"{name}:{number}: {columns} columns, more than {limit}")
    except FileNotFoundError:
        pass  # listed by git but removed in the working tree
' "$limit")
if [[ -n $long ]]; then
  echo "== lines wider than $limit columns:"
  echo "$long"
  failed=1
fi

if command -v clang-format >/dev/null; then
  unformatted=""
  for file in "${FORMATTED[@]}"; do
    [[ -f $file ]] || continue
    if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
      unformatted+="$file: not as clang-format writes it (clang-format -i $file)"$'\n'
    fi
  done
  if [[ -n $unformatted ]]; then
    echo "== files listed as formatted that clang-format would change:"
    printf '%s' "$unformatted"
    failed=1
  fi
else
  echo "note: clang-format is not installed: only the line widths were checked"
fi

if [[ $failed == 0 ]]; then echo "format: ok"; fi
exit "$failed"
