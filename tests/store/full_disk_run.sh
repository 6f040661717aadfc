#!/bin/bash
# The full-disk run by hand, as root: Tarnwick (build-rel, headless, one
# virtual camera) records onto an 8 MiB tmpfs that is its whole
# configuration and recording folder; after 45 s a foreign file fills the
# disk, a copy of the full disk is looked over 12 s later, 35 s after the
# fill the foreign file goes, and <after> seconds later Tarnwick gets
# SIGTERM or SIGKILL. Then tarnwick_recording_check looks over what is left
# and ffprobe/ffmpeg decode every counted picture. Results in <work>/:
# events, df.log, tarnwick.log, check*.txt, decode*.txt.
#   full_disk_run.sh <work folder> <TERM|KILL> [after=45] [cameras=1]
#   PRESTARTS=n HOLD=s: n short starts first, and the oldest file is held
#   open (played) for s seconds while the main start runs.
# Binds port 6010: run it under `flock /tmp/port6010.lock`.
set -u
T=$1 sig=$2 after=${3:-45} cams=${4:-1}
wt="$(cd "$(dirname "$0")/../.." && pwd)"
mkdir "$T" || { echo "$T exists: give a new folder" >&2; exit 2; }
mkdir -p "$T/home/Documents/Tarnwick" "$T/rt" "$T/out"
chmod 700 "$T/rt"
root="$T/home/Documents/Tarnwick"
mount -t tmpfs -o size=8m v27tmpfs "$root"
cameras='Test Camera=testsrc2=size=640x480:rate=15,format=yuyv422'
[ "$cams" = 2 ] && cameras="$cameras;Second Camera=testsrc=size=640x480:rate=15,format=yuyv422"
start=$(date +%s)
stamp() { echo "t=$(( $(date +%s) - start ))s $*" >> "$T/events"; }
( while sleep 1; do echo "t=$(( $(date +%s) - start )) $(df -k --output=used,avail "$root" | tail -1)"; done ) > "$T/df.log" 2>/dev/null &
dfpid=$!
if [ "${PRESTARTS:-0}" -gt 0 ]; then
  for k in $(seq 1 "$PRESTARTS"); do
    env -u DISPLAY HOME="$T/home" XDG_RUNTIME_DIR="$T/rt" XDG_CONFIG_HOME="$T/home/.config" \
      TARNWICK_VIRTUAL_CAMERAS="$cameras" TARNWICK_VIRTUAL_AUDIO='sine=frequency=440:sample_rate=8000' \
      "$wt/build-rel/ui/Tarnwick" > "$T/pre$k.log" 2>&1 &
    p=$!; sleep 12; kill -TERM $p; wait $p; stamp "pre-start $k ended: $?"; sleep 2
  done
  day=$(ls "$root/record/chl0"); first=$(ls "$root/record/chl0/$day" | grep mda | head -1)
  "$wt/build-rel/tests/tarnwick_recording_check" --hold "$root/record" 0 "$day" "$first" "$HOLD" > /dev/null 2>> "$T/events" &
  stamp "holding $first open for $HOLD s; files: $(ls "$root/record/chl0/$day" | tr '\n' ' ')"
  start=$(date +%s)
fi
env -u DISPLAY HOME="$T/home" XDG_RUNTIME_DIR="$T/rt" XDG_CONFIG_HOME="$T/home/.config" \
  TARNWICK_VIRTUAL_CAMERAS="$cameras" \
  TARNWICK_VIRTUAL_AUDIO='sine=frequency=440:sample_rate=8000' \
  "$wt/build-rel/ui/Tarnwick" > "$T/tarnwick.log" 2>&1 &
tw=$!
stamp "started pid $tw"
sleep 45
stamp "df before foreign: $(df -k --output=used,avail "$root" | tail -1)"
dd if=/dev/zero of="$root/foreign.bin" bs=64k 2>>"$T/events"
stamp "foreign file written ($(stat -c %s "$root/foreign.bin") bytes): $(df -k --output=used,avail "$root" | tail -1)"
sleep 12
cp -a --sparse=always "$root" "$T/snap-full"; rm -f "$T/snap-full/foreign.bin"
stamp "snapshot of the full disk taken"
mkdir -p "$T/out-full"
"$wt/build-rel/tests/tarnwick_recording_check" "$T/snap-full/record" "$T/out-full" > /dev/null 2> "$T/check-full.txt"
sleep 23
rm -f "$root/foreign.bin"
stamp "foreign file removed: $(df -k --output=used,avail "$root" | tail -1)"
sleep "$after"
stamp "sending SIG$sig"
kill -"$sig" "$tw"
wait "$tw"; stamp "Tarnwick exit status $?"
kill "$dfpid"; wait "$dfpid" 2>/dev/null
ls -lR "$root" > "$T/listing"
"$wt/build-rel/tests/tarnwick_recording_check" "$root/record" "$T/out" > "$T/check.stdout" 2> "$T/check.txt"
stamp "check exit $?"
for f in "$T"/out/*.h264; do
  [ -s "$f" ] || continue
  n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f" 2>/dev/null)
  e=$(ffmpeg -v error -i "$f" -f null - 2>&1 | wc -l)
  echo "$(basename "$f") decoded $n error-lines $e"
done > "$T/decode.txt"
for f in "$T"/out-full/*.h264; do
  [ -s "$f" ] || continue
  n=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$f" 2>/dev/null)
  e=$(ffmpeg -v error -i "$f" -f null - 2>&1 | wc -l)
  echo "$(basename "$f") decoded $n error-lines $e"
done > "$T/decode-full.txt"
cp -a "$root" "$T/root-copy" 2>/dev/null
umount "$root"
stamp "unmounted"
