# The common start of the whole-process scripts, sourced by them with their own
# arguments once default_runs is set: build and source_dir as absolute paths, runs,
# and work, a temporary directory that is removed when the script exits.
build=$(cd "${1:?usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs=${2:-$default_runs}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
