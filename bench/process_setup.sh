# The common start of the whole-process scripts, sourced by them with their own
# arguments once default_runs is set: build and source_dir as absolute paths, runs,
# work, a temporary directory that is removed when the script exits, and pin, the
# command that keeps a measurement on one CPU (BENCH_CPU, default the last one), so
# that the programs compared share its caches and are not moved between CPUs.
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs=${2:-$default_runs}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pin=()
command -v taskset >/dev/null && pin=(taskset -c "${BENCH_CPU:-$(($(nproc) - 1))}")
# BEFORE, another build directory whose programs some scripts measure beside these.
[ -z "${BEFORE:-}" ] || BEFORE=$(cd "$BEFORE" && pwd)
