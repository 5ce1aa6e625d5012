#!/bin/sh
# Installs the build into a fresh prefix and builds the C test against the installed
# library, as another program would: through pkg-config only.
set -e
build="$1"
source="$2"
sanitize="$3" # the sanitizer the library was built with, if any
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
pc=$(dirname "$(find "$prefix" -name moravel.pc | head -n 1)")
export PKG_CONFIG_PATH="$pc"
# shellcheck disable=SC2086
cc -std=c11 -Wall -Wextra -pedantic -Werror $sanitize "$source" -o "$prefix/c_api_test" $(pkg-config --cflags --libs moravel)
LD_LIBRARY_PATH="$(pkg-config --variable=libdir moravel)" "$prefix/c_api_test"
