#!/usr/bin/env bash
# Builds one of the two programs, makes a fresh copy of the sample BBS library in a temporary
# directory, maps drive C: to it, installs the program in C:\VARREL (its configuration points
# at the sample setup directory C:\BBS\) and runs one sort pass, whose lines it prints.
# Afterwards it shows the listing tables of the areas.
#   bash examples/demo.sh             vrel_os2 (the default)
#   bash examples/demo.sh vrel_dos    the DOS program
# The build directory is build/demo; DEMO_BUILD_DIR overrides it.
set -euo pipefail
cd "$(dirname "$0")/.."
source examples/install_sample.sh demo.sh "$@"

echo "== $program /S  (drive C: = $drive)"
status=0
VARREL_DRIVE_C="$drive" "$drive/VARREL/$program" /S </dev/null || status=$?
echo "== exit code $status"

for table in "$drive"/BBS/DIRFILES/*/KW*.DBF; do
  echo "== ${table#$drive/}"
  "$python" tests/fixtures/bbslib.py listing "$table"
done
echo "== BBS/AREAS/MAIN.DBF"
"$python" tests/fixtures/bbslib.py dump "$drive/BBS/AREAS/MAIN.DBF" | tail -n +4
exit $status
