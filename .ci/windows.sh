#!/usr/bin/env bash
# The Windows build: cross-compiled with MinGW-w64 and statically linked, its tests
# run under Wine, the shipped x86 set compiled by opforge.exe to the very bytes the
# Linux build writes, and the .zip package.
# Usage: .ci/windows.sh [BUILD_DIR [LINUX_OPFORGE]]
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p "${1:-build-win}"
build=$(realpath "${1:-build-win}")
linux_opforge=$(realpath "${2:-build/opforge}")

# A Wine prefix of its own inside the build tree. Its first start is slow: timed here.
export WINEPREFIX="$build/wine" WINEDEBUG=-all
started=$SECONDS
wineboot -i >/dev/null 2>&1
echo "wineboot: $((SECONDS - started)) s"
trap 'wineserver -k 2>/dev/null || true' EXIT

cmake -S . -B "$build" -Wno-dev -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j2

# Static: the programs need no DLL beside the system's own.
for program in opforge opforge-disasm opforge-asm opforge-map opforge-diff; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$build/$program.exe" | sed -n 's/^\tDLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
  foreign=$(grep -vxE 'kernel32\.dll|msvcrt\.dll|advapi32\.dll|user32\.dll|ws2_32\.dll' <<<"$dlls" || true)
  if [ -n "$foreign" ]; then
    echo "$program.exe needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done

# The shipped set under Wine gives the same quorvane.inc as on Linux, byte for byte.
work=$(mktemp -d)
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir "$work/windows" "$work/linux"
cp data/x86/instr.key data/x86/instr.ord data/x86/instr.set "$work/windows"
cp data/x86/instr.key data/x86/instr.ord data/x86/instr.set "$work/linux"
(cd "$work/windows" && wine "$build/opforge.exe" >/dev/null 2>&1)
(cd "$work/linux" && "$linux_opforge" >/dev/null 2>&1)
cmp "$work/windows/quorvane.inc" "$work/linux/quorvane.inc"
echo "quorvane.inc of data/x86: the same bytes under Wine as on Linux"

# The .zip for Windows.
(cd "$build" && cpack -G ZIP >/dev/null)
zip_file=$(ls "$build"/opforge-*-windows-x86_64.zip)
# Windows has no man: the pages go along as plain text, beside the README and the licence.
entries=$(unzip -l "$zip_file")
for entry in bin/opforge.exe bin/opforge-disasm.exe bin/opforge-asm.exe bin/opforge-map.exe bin/opforge-diff.exe \
             share/opforge/x86/instr.set share/opforge/x86/accepted.txt share/doc/opforge/opforge-map.1.txt \
             share/opforge/x86/quorvane.inc share/doc/opforge/docs/format.md share/doc/opforge/copyright \
             share/doc/opforge/README.md share/doc/opforge/LICENSE share/doc/opforge/opforge.1.txt \
             share/doc/opforge/opforge-disasm.1.txt share/doc/opforge/opforge-asm.1.txt \
             share/doc/opforge/docs/development.md share/bash-completion/completions/opforge-disasm; do
  grep -q " opforge-[^/]*-windows-x86_64/$entry\$" <<<"$entries" || { echo "$zip_file lacks $entry" >&2; exit 1; }
done
page=$(unzip -p "$zip_file" "opforge-*-windows-x86_64/share/doc/opforge/opforge-disasm.1.txt")
grep -q "^SYNOPSIS" <<<"$page" && ! grep -q $'[\b\e]' <<<"$page" ||
  { echo "$zip_file: opforge-disasm.1.txt is not plain text" >&2; exit 1; }
echo "$zip_file: $(stat -c %s "$zip_file") bytes"
