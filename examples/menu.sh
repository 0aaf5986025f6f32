#!/usr/bin/env bash
# Builds one of the two programs, makes a fresh copy of the sample BBS library in a temporary directory, maps
# drive C: to it, installs the program in C:\VARREL (its configuration points at the sample
# setup directory C:\BBS\) and starts it without arguments: the banner and the main menu come
# up on this terminal (at least 80x25). "1" edits the configuration, "2" runs a sort pass,
# Esc leaves. Afterwards it shows the configuration and the listing tables the session left.
#   bash examples/menu.sh             vrel_os2 (the default)
#   bash examples/menu.sh vrel_dos    the DOS program
# The build directory is build/demo; DEMO_BUILD_DIR overrides it.
set -euo pipefail
cd "$(dirname "$0")/.."
source examples/install_sample.sh menu.sh "$@"

status=0
VARREL_DRIVE_C="$drive" "$drive/VARREL/$program" || status=$?
echo "== exit code $status"

echo "== VARREL/CTL/_GSET.DBF"
"$python" tests/fixtures/bbslib.py dump "$drive/VARREL/CTL/_GSET.DBF" | tail -n +4
for table in "$drive"/BBS/DIRFILES/*/KW*.DBF; do
  echo "== ${table#$drive/}"
  "$python" tests/fixtures/bbslib.py listing "$table"
done
exit $status
