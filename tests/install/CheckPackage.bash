#!/usr/bin/env bash
# CheckPackage.bash BUILD_DIR WORK_DIR VERSION
# Makes the Debian package of the build with cpack (into WORK_DIR) and checks it as Debian's
# own tools do: lintian reports no error and no warning; unpacked, each program has its manual
# page, which renders without a warning; the desktop entry and the AppStream metadata pass
# their validators, together as well; bash-completion finds wmmu's completion; the changelog
# is this version's.
set -uo pipefail
build_dir=$1
work=$2
version=$3

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# The checks run, never skip: a missing tool is a failure (scripts/test installs them all).
for tool in cpack lintian dpkg-deb dpkg-parsechangelog man desktop-file-validate appstreamcli; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing" >&2; exit 1; }
done

rm -rf "$work"
mkdir -p "$work"
if ! cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    echo "FAIL: cpack could not make the package" >&2
    exit 1
fi
debs=("$work"/wendmoor-mmu_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "FAIL: cpack made no single package: ${debs[*]}" >&2
    exit 1
fi
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is $(dpkg-deb -f "$deb" Version), not $version"

# lintian: errors and warnings fail; the informational tags are listed for whoever looks.
lintian_output=$(lintian --info --display-info "$deb" 2>&1)
lintian_status=$?
tags=$(grep -E '^[EW]: ' <<<"$lintian_output")
if [ -n "$tags" ] || [ $lintian_status -ne 0 ]; then
    fail "lintian (exit status $lintian_status):"$'\n'"$lintian_output"
fi
grep -E '^I: ' <<<"$lintian_output" || true

root=$work/root
dpkg-deb -x "$deb" "$root"

# A manual page for each program, rendered as lintian renders it.
programs=$(cd "$root/usr/bin" && ls)
[ -n "$programs" ] || fail "no program in usr/bin"
for program in $programs; do
    page=$root/usr/share/man/man1/$program.1.gz
    if [ ! -f "$page" ]; then
        fail "no manual page for $program"
        continue
    fi
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man --warnings -l $program.1.gz:"$'\n'"$warnings"
    LC_ALL=C.UTF-8 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "$program.1.gz renders no NAME section"
done

desktop=$root/usr/share/applications/wendmoor-mmu.desktop
output=$(desktop-file-validate "$desktop" 2>&1) && [ -z "$output" ] || fail "desktop-file-validate:"$'\n'"$output"
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] && [ -f "${metainfo[0]}" ] || fail "not one AppStream file: ${metainfo[*]}"
output=$(appstreamcli validate --no-net "${metainfo[@]}" 2>&1) || fail "appstreamcli validate:"$'\n'"$output"
# The metadata with the desktop entry it names, the icon and the programs it lists.
output=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "appstreamcli validate-tree:"$'\n'"$output"

# wmmu's completion where bash-completion looks for it when wmmu is first completed.
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || fail "$bash_completion is missing (package bash-completion)"
loaded=$(XDG_DATA_DIRS=$root/usr/share bash -c \
    "source $bash_completion && __load_completion wmmu && complete -p wmmu" 2>&1)
[ "$loaded" = "complete -F _wmmu wmmu" ] || fail "bash-completion does not load the package's completion: $loaded"

changelog=$root/usr/share/doc/wendmoor-mmu/changelog.gz
if [ -f "$changelog" ]; then
    zcat "$changelog" >"$work/changelog"
    top=$(dpkg-parsechangelog -l "$work/changelog" -S Version)
    [ "$top" = "$version" ] || fail "the changelog starts with version $top, not $version"
else
    fail "no changelog.gz"
fi

if [ $failures -gt 0 ]; then
    echo "$failures failures" >&2
    exit 1
fi
echo "$(basename "$deb"): lintian reports no error and no warning; pages, desktop entry and metadata pass"
