# Sourced by the shell tests: a scratch folder removed at exit, and check NAME COMMAND..., which
# prints "ok    NAME" or "FAIL  NAME" (ctest looks for the latter) and counts both.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
check() {  # check NAME CONDITION-COMMAND...
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok    $name"; else failed=$((failed + 1)); echo "FAIL  $name"; fi
}
