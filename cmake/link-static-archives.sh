#!/bin/sh
# Link launcher of iploc (RULE_LAUNCH_LINK): runs the link command it is given with the shared
# libraries that Debian also ships as static archives (ICU with its data, pugixml, SQLite,
# FreeXL, PCRE2) replaced by those archives, and the C++ runtime linked statically. iploc then
# loads libcurl's libraries only: it starts once per lookup, and the dynamic loader's work on
# the C++ runtime and ICU was the largest part of its start (docs/app.md, bench/cli).
# A library without its archive stays shared.
set -eu
libdir=/usr/lib/x86_64-linux-gnu
archive() { # the archive(s) that replace shared library $1, or $1 itself
    case "$1" in
    */libicuuc.so*) set -- "$1" "$libdir/libicuuc.a" "$libdir/libicudata.a" ;;
    */libpugixml.so*) set -- "$1" "$libdir/libpugixml.a" ;;
    */libsqlite3.so*) set -- "$1" "$libdir/libsqlite3.a" ;;
    */libfreexl.so*) set -- "$1" "$libdir/libfreexl.a" ;;
    */libpcre2-16.so*) set -- "$1" "$libdir/libpcre2-16.a" ;;
    *) echo "$1"; return ;;
    esac
    shared=$1
    shift
    for a in "$@"; do [ -f "$a" ] || { echo "$shared"; return; }; done
    echo "$@"
}
command=""
for arg in "$@"; do
    command="$command $(archive "$arg")"
done
# shellcheck disable=SC2086 # the words of the link command, none with blanks
exec $command -static-libstdc++ -static-libgcc -ldl -lm -pthread
