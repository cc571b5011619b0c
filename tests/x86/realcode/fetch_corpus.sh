#!/usr/bin/env bash
# Fetches the real 16-bit code of corpus.list into DIR: each package at its pinned
# version through apt-get download (the .deb files are kept in CACHE), each listed
# file unpacked to DIR/<package>/<file> and checked against its SHA-256.
# When anything cannot be had, DIR/UNAVAILABLE says why, the files are removed,
# and the status is 1; the real-code check then skips with that reason.
#
# Usage: fetch_corpus.sh DIR [CACHE]   (CACHE defaults to DIR/debs)
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
list="$here/corpus.list"
dir=${1:?usage: fetch_corpus.sh DIR [CACHE]}
mkdir -p "$dir" && dir=$(cd "$dir" && pwd)
cache=${2:-$dir/debs}
mkdir -p "$cache" && cache=$(cd "$cache" && pwd)
rm -f "$dir/UNAVAILABLE" "$dir/READY"

unavailable() {
  echo "fetch_corpus.sh: $*" >&2
  for package in $(grep -v '^#' "$list" | awk 'NF {print $1}' | sort -u); do rm -rf "${dir:?}/$package"; done
  echo "$*" >"$dir/UNAVAILABLE"
  exit 1
}

command -v apt-get >/dev/null || unavailable "apt-get is not installed: the corpus comes from Debian packages"
command -v dpkg-deb >/dev/null || unavailable "dpkg-deb is not installed: it unpacks the corpus packages"
command -v sha256sum >/dev/null || unavailable "sha256sum is not installed: it checks the corpus files"

# The .deb of a package at its version, downloaded once into the cache. A missing
# package list (a fresh machine) is fetched once when the first download fails.
updated=no
deb_of() {
  local package=$1 version=$2 found
  found=$(find "$cache" -maxdepth 1 -name "${package}_*.deb" -print | while read -r f; do
    [ "$(dpkg-deb -f "$f" Version)" = "$version" ] && echo "$f"; done | head -n 1)
  if [ -z "$found" ]; then
    if ! (cd "$cache" && apt-get download -q "$package=$version" >/dev/null 2>&1); then
      if [ "$updated" = no ] && [ "$(id -u)" = 0 ]; then
        updated=yes
        apt-get update -qq >/dev/null 2>&1
        (cd "$cache" && apt-get download -q "$package=$version" >/dev/null 2>&1) || return 1
      else
        return 1
      fi
    fi
    deb_of "$package" "$version"
    return
  fi
  echo "$found"
}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
count=0
while read -r package version file sum _; do
  case "$package" in ''|'#'*) continue ;; esac
  if [ ! -d "$unpacked/$package" ]; then
    deb=$(deb_of "$package" "$version") || unavailable "cannot download $package $version with apt-get (no network, or the version left the archive)"
    [ -n "$deb" ] || unavailable "apt-get gave no .deb of $package $version"
    dpkg-deb -x "$deb" "$unpacked/$package" || unavailable "cannot unpack $deb"
  fi
  [ -f "$unpacked/$package/$file" ] || unavailable "$package $version has no file $file"
  actual=$(sha256sum "$unpacked/$package/$file" | cut -d' ' -f1)
  [ "$actual" = "$sum" ] || unavailable "$package $version: $file has SHA-256 $actual, the list pins $sum"
  mkdir -p "$dir/$package/$(dirname "$file")"
  cp "$unpacked/$package/$file" "$dir/$package/$file"
  count=$((count + 1))
done <"$list"
echo "$count files" >"$dir/READY"
echo "fetch_corpus.sh: $count files of real code in $dir"
