# Sourced by demo.sh and menu.sh with the script's name and arguments: builds the program named
# (vrel_os2 when none is), makes a fresh copy of the sample BBS library in a temporary
# directory (removed at exit) and installs the program in its C:\VARREL. Sets program, python
# and drive. The build directory is build/demo; DEMO_BUILD_DIR overrides it.
script=$1
program=${2:-vrel_os2}
case "$program" in
  vrel_os2|vrel_dos) ;;
  *) echo "usage: bash examples/$script [vrel_os2|vrel_dos]" >&2; exit 2 ;;
esac
build=${DEMO_BUILD_DIR:-build/demo}
python=/usr/bin/python3

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target "$program" -j "$(nproc)" >/dev/null

drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
"$python" examples/make_sample.py "$drive"
mkdir -p "$drive/VARREL"
cp "$build/app/$program" "$drive/VARREL/"
