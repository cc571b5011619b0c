#!/usr/bin/env bash
# The Linux packages: the .deb and the .tar.gz made by CPack from a build with
# Debian's hardening flags, the .deb checked by lintian (no error allowed), installed
# (dpkg -i when this is root and opforge is not installed, else unpacked into a
# scratch root with dpkg-deb -x), its opforge run on its x86 set, and removed again.
# Usage: .ci/packages.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-pkg}

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DOPFORGE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build" -j "$(nproc)"
(cd "$build" && cpack -G "DEB;TGZ" >/dev/null)
deb=$(ls "$build"/opforge_*_amd64.deb)
tgz=$(ls "$build"/opforge-*-linux-x86_64.tar.gz)
version=$(dpkg-deb -f "$deb" Version)
echo "$deb: Depends: $(dpkg-deb -f "$deb" Depends)"
# opforge-check links Zydis and Capstone, so the package depends on them.
for library in libzydis libcapstone; do
  dpkg-deb -f "$deb" Depends | grep -q "$library" || { echo "$deb does not depend on $library" >&2; exit 1; }
done
lintian --fail-on error --display-level '>=warning' "$deb"
# The files the README links in docs/, which the packages install beside it.
readme_links=$(grep -o '](docs/[^)#]*' README.md | cut -c3- | sort -u)

scratch=$(mktemp -d)
installed=no
trap '[ "$installed" = yes ] && dpkg -r opforge >/dev/null; rm -rf "$scratch"' EXIT
if [ "$(id -u)" = 0 ] && ! dpkg -s opforge >/dev/null 2>&1; then
  dpkg -i "$deb" >/dev/null
  installed=yes
  root=
else
  dpkg-deb -x "$deb" "$scratch/root"
  root=$scratch/root
fi

# The installed opforge on the installed x86 set writes the shipped include file.
mkdir "$scratch/x86"
cp "$root"/usr/share/opforge/x86/instr.* "$scratch/x86"
(cd "$scratch/x86" && "$root/usr/bin/opforge" >/dev/null 2>&1)
cmp "$scratch/x86/quorvane.inc" data/x86/quorvane.inc
for program in opforge-disasm opforge-asm opforge-map opforge-diff opforge-check; do
  [ "$("$root/usr/bin/$program" --version | head -1)" = "$program $version" ] || { echo "$program --version is not $version" >&2; exit 1; }
done
# From any directory, without -i, the programs read the installed x86 tables.
listing=$(cd "$scratch" && "$root/usr/bin/opforge-disasm" -x 0f b6 07)
[ "$listing" = "0100 0FB607         movzx ax,byte ptr [bx]" ] || { echo "installed opforge-disasm: $listing" >&2; exit 1; }
cmp "$root/usr/share/doc/opforge/copyright" packaging/copyright
for target in $readme_links; do
  [ -f "$root/usr/share/doc/opforge/$target" ] || { echo "$deb: the README's link $target leads nowhere" >&2; exit 1; }
done
for program in opforge opforge-disasm opforge-asm opforge-map opforge-diff opforge-check; do
  cmp "$root/usr/share/bash-completion/completions/$program" completion/opforge.bash
done
zcat "$root/usr/share/man/man1/opforge.1.gz" | grep -q "^\.TH OPFORGE 1 \"\" \"opforge $version\""
echo "installed $deb into ${root:-/}: opforge compiles the installed x86 set to data/x86/quorvane.inc"

if [ "$installed" = yes ]; then
  dpkg -r opforge >/dev/null
  installed=no
  [ ! -e /usr/bin/opforge ] || { echo "dpkg -r left /usr/bin/opforge" >&2; exit 1; }
  echo "removed again with dpkg -r"
fi

entries=$(tar tzf "$tgz")
for entry in bin/opforge share/opforge/x86/quorvane.inc share/doc/opforge/README.md share/doc/opforge/LICENSE \
             share/bash-completion/completions/opforge-disasm ${readme_links//docs\//share/doc/opforge/docs/}; do
  grep -qx "opforge-$version-linux-x86_64/$entry" <<<"$entries" || { echo "$tgz lacks $entry" >&2; exit 1; }
done
echo "$tgz: $(stat -c %s "$tgz") bytes"
