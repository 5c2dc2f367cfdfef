#!/usr/bin/env bash
# scripts/demo's profile helpers: the printed assignments point cvreg at the demo profile, and old
# demo profiles go while fresh ones and those of a running updater stay.
#   DemoProfileTest.sh SOURCE_DIR BIN_DIR
set -euo pipefail
source_dir=$1 bin=$2
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# Sourcing must only define the functions: the script builds and starts programs otherwise.
grep -q 'BASH_SOURCE' "$source_dir/scripts/demo" || { echo "FAILED: scripts/demo cannot be sourced"; exit 1; }
# shellcheck source=/dev/null
source "$source_dir/scripts/demo"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Old, fresh and busy profiles beside a folder that is no demo profile.
mkdir -p "$work/cvupdater-demo.old" "$work/cvupdater-demo.fresh" "$work/cvupdater-demo.busy/run" \
    "$work/cvupdater-demo.idle/run" "$work/other"
touch "$work/cvupdater-demo.idle/run/CVUpdater.lock"
exec 9>"$work/cvupdater-demo.busy/run/CVUpdater.lock"
flock -n 9
for old in cvupdater-demo.old cvupdater-demo.busy cvupdater-demo.idle other; do
    touch -d '25 hours ago' "$work/$old"
done
ln -s "$work/other" "$work/cvupdater-demo.link"
touch -h -d '25 hours ago' "$work/cvupdater-demo.link"
cv_demo_remove_old_profiles "$work"
exec 9>&-
[ ! -e "$work/cvupdater-demo.old" ] || fail "a profile older than a day stayed"
[ ! -e "$work/cvupdater-demo.idle" ] || fail "an old profile whose updater has ended stayed"
[ -d "$work/cvupdater-demo.fresh" ] || fail "a fresh profile was removed"
[ -d "$work/cvupdater-demo.busy" ] || fail "the profile of a running updater was removed"
[ -d "$work/other" ] || fail "a folder that is no demo profile was removed"
[ -L "$work/cvupdater-demo.link" ] || fail "a link was followed or removed"

# A profile with a space in its path, as the demo makes it and writes to it.
profile="$work/cvupdater-demo.with space"
mkdir -p "$profile"
help=$(
    export HOME=$profile/home XDG_CONFIG_HOME=$profile/config XDG_DATA_HOME=$profile/data
    export XDG_RUNTIME_DIR=$profile/run CALVARIN_MACHINE_DIR=$profile/machine
    "$bin/cvreg" add 'HKCU\Software\Calvarin\UPDATER' /v updateserverurl /d 'http://127.0.0.1:1/update.xml' \
        /f >/dev/null
    cv_demo_print_profile_help "$bin"
)
echo "$help"
assignments=$(grep -E '^ +export ' <<<"$help" || true)
query=$(grep -E '^ +.*cvreg query ' <<<"$help" || true)
[ -n "$assignments" ] && [ -n "$query" ] || fail "no assignments or no query printed"
# Pasted into a shell that knows nothing of the profile.
shown=$(env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_RUNTIME_DIR -u CALVARIN_MACHINE_DIR \
    HOME="$work/elsewhere" bash -c "$assignments
$query" 2>&1) || fail "the printed lines did not run: $shown"
grep -q 'updateserverurl    REG_SZ    http://127.0.0.1:1/update.xml' <<<"$shown" ||
    fail "cvreg did not see the demo profile: $shown"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "1 passed, 0 failed"
