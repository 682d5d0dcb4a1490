#!/usr/bin/env bash
# The Windows install and package as CMake's logic makes them, where no Qt
# for Windows can be had: the whole tree configured and generated for
# Windows with mingw-w64, as README's Windows build does it
# (-DSENDER_TESTS=OFF), against a stand-in Qt (qt6_stub/). Then the rules it
# wrote are read: the program and Qt's deploy script in the install step, no
# Linux desktop files, and CPack's ZIP (with NSIS where makensis is).
# Usage: package_rules.sh SOURCE_DIR TOOLCHAIN_FILE
set -euo pipefail
source_dir=$1 toolchain=$2
here=$(cd "$(dirname "$0")" && pwd)
build=$(mktemp -d)
trap 'rm -rf "$build"' EXIT
fail() {
  echo "package_rules: $*" >&2
  exit 1
}

configure() {
  cmake -S "$source_dir" -B "$build" -G "Unix Makefiles" --toolchain "$toolchain" -DSENDER_TESTS=OFF \
    -DQt6_DIR="$here/qt6_stub" "$@" > "$build/configure.log" 2>&1 ||
    { cat "$build/configure.log" >&2; fail "the configure failed"; }
}

configure -DSENDER_MAKENSIS=SENDER_MAKENSIS-NOTFOUND
rules=$(find "$build" -name cmake_install.cmake -exec cat {} +)
grep -q 'bin" TYPE EXECUTABLE FILES "[^"]*/Sender.exe"' <<< "$rules" || fail "Sender.exe is not installed in bin"
grep -q 'include("[^"]*/.qt/deploy_Sender.cmake")' <<< "$rules" || fail "the install step runs no deploy script"
grep -q 'DEPLOY_TOOL_OPTIONS --svg' "$build/.qt/deploy_Sender.cmake" || fail "the deploy leaves the SVG plugins out"
for linux in share/applications sender.desktop icons/hicolor metainfo man1 bash-completion doc/sender; do
  ! grep -q "$linux" <<< "$rules" || fail "the install step installs Linux's $linux"
done
# ZIP only, and nothing of Debian's
grep -qx 'set(CPACK_GENERATOR "ZIP")' "$build/CPackConfig.cmake" || fail "CPack's generator is not ZIP"
! grep -q 'CPACK_DEBIAN\|CPACK_PACKAGING_INSTALL_PREFIX' "$build/CPackConfig.cmake" || fail "Debian's settings are there"
# The window's resources, compiled as its build compiles them (windres).
make -C "$build/ui" __/windows/sender.rc.res > "$build/rc.log" 2>&1 ||
  { cat "$build/rc.log" >&2; fail "Sender.exe's resources do not compile"; }

configure -DSENDER_MAKENSIS=/bin/true  # as if makensis were there
grep -qx 'set(CPACK_GENERATOR "ZIP;NSIS")' "$build/CPackConfig.cmake" || fail "no NSIS installer where makensis is"
grep -q 'CPACK_NSIS_MUI_ICON "[^"]*/data/sender.ico"' "$build/CPackConfig.cmake" || fail "the installer has no icon"
echo "package_rules: the Windows install and package rules are as they should be"
