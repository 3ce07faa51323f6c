#!/usr/bin/env bash
# The installed desktop entry, AppStream metadata and manual pages under PREFIX, as the
# desktop, the software centres and man read them: their validators report nothing.
#   package_checks.sh PREFIX
set -euo pipefail
prefix=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli groff; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
report=$(desktop-file-validate "$prefix/share/applications/approxia.desktop" 2>&1)
[ -z "$report" ] || fail "desktop-file-validate: $report"
for metainfo in "$prefix"/share/metainfo/*.metainfo.xml; do
    appstreamcli validate --no-net "$metainfo" >/dev/null 2>&1 \
        || fail "appstreamcli validate: $(appstreamcli validate --no-net "$metainfo" 2>&1)"
done
system=/usr
for page in approxia approxia-fit; do
    # The pages name the installed files by their paths, as long as the prefix: troff cannot
    # fit a long one on a line. The pages' own text is judged with the paths of a system
    # install, whatever the prefix.
    text=$(zcat "$prefix/share/man/man1/$page.1.gz")
    report=$(printf '%s\n' "${text//"$prefix"/"$system"}" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$report" ] || fail "$page(1): $report"
    zcat "$prefix/share/man/man1/$page.1.gz" | groff -man -Tutf8 2>/dev/null | grep -q "$page" \
        || fail "$page(1) does not render"
done
# Every option that a program's --help names is in its manual page.
for page in approxia approxia-fit; do
    help=$("$prefix/bin/$page" --help) || fail "$page --help failed"
    source=$(zcat "$prefix/share/man/man1/$page.1.gz" | sed 's/\\-/-/g')
    for option in $(grep -oE -- '(^|[ ,[])(-[a-z]|--[a-z][a-z-]*)' <<<"$help" | grep -oE -- '-+[a-z-]+' | sort -u); do
        grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|\$)" <<<"$source" \
            || fail "$page(1) does not name $option, which $page --help names"
    done
done
