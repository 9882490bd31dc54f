#!/usr/bin/env bash
# Builds the libraries, simulators and tests without the desktop programs twice, once with
# AddressSanitizer+UBSan and once with ThreadSanitizer, and runs the tests of each build.
# Usage: scripts/test-sanitizers.sh [asan|tsan]...   (both when no argument is given)
# SANITIZER_GUI=ON adds the desktop programs and their window tests (AddressSanitizer; Qt itself is
# not built with ThreadSanitizer, so its reports there are not ours).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(asan tsan)
status=0
for kind in "${kinds[@]}"; do
  case "$kind" in
    asan) option=-DSENSOR_TOOLS_ASAN=ON ;;
    tsan) option=-DSENSOR_TOOLS_TSAN=ON ;;
    *) echo "unknown sanitizer: $kind (asan or tsan)" >&2; exit 2 ;;
  esac
  build="$root/build-$kind"
  cmake -S "$root" -B "$build" -G Ninja "$option" -DSENSOR_TOOLS_GUI="${SANITIZER_GUI:-OFF}" -DSENSOR_TOOLS_BENCH=OFF >/dev/null
  cmake --build "$build" -j "$(nproc)"
  echo "== $kind"
  (cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600) || status=1
done
exit $status
