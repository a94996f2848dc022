#!/usr/bin/env bash
# Drives the desktop application end to end on a virtual screen, as a person would with mouse and
# keyboard: starts it with the README's command, drops two generated audio files onto its window,
# sets a clip and a volume on the first row, plays that clip to its end and then the second row
# (whose time label must show that row's file from its start), chooses AMR for both rows, types an output folder
# that does not exist yet, presses Start, reads the progress dialog's log and closes it; then
# presses Start again and answers the replace questions No and OK. Checks the table's cells, the
# summary lines, the outputs (ffprobe: AMR, the clip's duration, the volume) and that the file
# answered No is untouched. Pictures of the main window, the progress dialog and the replace
# question go to the folder given (default build/e2e). Exits non-zero with a message on the first
# failure. Usage: scripts/e2e-convert.sh [picture-folder]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/virtual-screen.sh"
pictures=$(realpath -m "${1:-$root/build/e2e}")
bash "$root/scripts/build.sh" "$root/build" >"$scratch/build.log" 2>&1 ||
  { tail -n 30 "$scratch/build.log" >&2; vs_fail "the build failed"; }
helper=$root/build/bin/jxdragsource
[ -x "$helper" ] || vs_fail "$helper was not built"
mkdir -p "$pictures"
shots=(main-window preview-label progress-dialog replace-question progress-dialog-again unexpected-message)
for shot in "${shots[@]}"; do rm -f "$pictures/$shot.png"; done

forms=$root/desktop/forms
profile=$root/data/appprofile/jxprofile_r.data.in
appname=$(sed -n 's/^app=//p' "$profile" | head -n 1)
logo=$(sed -n 's/^logo=//p' "$profile" | head -n 1)
[ -n "$appname" ] && [ -n "$logo" ] || vs_fail "no application name in $profile"
media=$scratch/media
outdir=$scratch/out/ringtones

step() { echo "== $(date +%T) $*"; }

# "x y width height" of a widget of a form, x and y from the form's top left corner (the
# geometries of the enclosing widgets added up).
ui_rect() {
  awk -v want="$2" '
    /<widget / { match($0, /name="[^"]*"/); depth++; names[depth] = substr($0, RSTART + 6, RLENGTH - 7)
                 ox[depth] = ax[depth - 1]; oy[depth] = ay[depth - 1]; ax[depth] = ox[depth]; ay[depth] = oy[depth] }
    /<property name="geometry">/ {
      n = split($0, f, /<[^>]*>/); split("", v); k = 0
      for (i = 1; i <= n; i++) if (f[i] ~ /^-?[0-9]+$/) v[++k] = f[i]
      ax[depth] = ox[depth] + v[1]; ay[depth] = oy[depth] + v[2]
      if (names[depth] == want) { print ax[depth], ay[depth], v[3], v[4]; found = 1; exit } }
    /<\/widget>/ { depth-- }
    END { if (!found) exit 1 }' "$forms/$1" || vs_fail "no widget $2 in $1"
}

# Screen position of a window's top left corner: "x y".
window_origin() {
  xdotool getwindowgeometry "$1" | sed -n 's/^ *Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'
}

# Moves the pointer to a point of a window (x y from its top left corner), optionally clicking.
point_at() {
  local origin
  origin=($(window_origin "$1"))
  xdotool mousemove $((origin[0] + $2)) $((origin[1] + $3))
}
click_at() {
  point_at "$@"
  sleep 0.1
  xdotool click 1
  sleep 0.3
}
# The centre of a form's widget in one of the application's windows.
click_widget() {
  local r
  r=($(ui_rect "$2" "$3"))
  click_at "$1" $((r[0] + r[2] / 2)) $((r[1] + r[3] / 2))
}
keys() {
  xdotool key --delay 80 "$@"
  sleep 0.3
}

# What the application put on the clipboard.
clipboard() {
  timeout 10 "$helper" --clipboard 2>/dev/null || vs_fail "the clipboard could not be read"
}

# Message boxes are titled with the application's name, like the main window.
message_boxes() {
  local w
  for w in $(vs_windows "$app"); do
    [ "$w" = "$window" ] && continue
    [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$appname" ] && echo "$w"
  done
  return 0
}
# Fails when the application shows a message box nobody expected, with a picture of it.
no_message_box() {
  local box
  kill -0 "$app" 2>/dev/null || vs_fail "the application ended $1"
  box=$(message_boxes | head -n 1)
  if [ -n "$box" ]; then
    import -window "$box" "$pictures/unexpected-message.png" 2>/dev/null || true
    vs_fail "a message box appeared $1 (see $pictures/unexpected-message.png)"
  fi
}
# The file table: the column widths the window gives it, the row height it sets, and the sizes
# of the headers the toolkit draws for two rows.
table=($(ui_rect mainwindow.ui tableWidget))
table_inner=$((table[2] - 1 - 30))
columns=($((6 * table_inner / 28)) $((9 * table_inner / 56)) $((table_inner / 8)) $((table_inner / 14))
         $((9 * table_inner / 56)) $((9 * table_inner / 56)) $((3 * table_inner / 28)))
row_height=19 row_header=15 column_header=21
# Clicks a cell of the table (rows and columns from 0).
click_cell() {
  local x=$((table[0] + 1 + row_header)) c
  for ((c = 0; c < $2; c++)); do x=$((x + columns[c])); done
  click_at "$window" $((x + columns[$2] / 2)) $((table[1] + 1 + column_header + $1 * row_height + row_height / 2))
}
# Copies the text of a cell as a person would: a click on the row's read-only name or duration
# cell, the arrow keys to the cell (a click on an editable cell would open its editor), Ctrl+C;
# then reads the clipboard until it holds the text expected (the copy may still be on its way),
# up to 5 s.
expect_cell() {
  local c got try
  if [ "$2" -eq 0 ]; then click_cell "$1" 0; else click_cell "$1" 1; fi
  for ((c = 1; c < $2; c++)); do keys Right; done
  keys ctrl+c
  for try in $(seq 10); do
    got=$(clipboard)
    [ "$got" = "$3" ] && return 0
    sleep 0.5
  done
  vs_fail "row $(($1 + 1)) column $(($2 + 1)) shows \"$got\", expected \"$3\""
}

# The progress dialog: waits for it, then copies its log (click, Ctrl+A, Ctrl+C) until the
# summary line is there, up to two minutes. A replace question is answered from the list in
# $answers (Return: OK, Escape: No), its first one pictured. Sets dialog and log.
answers=()
run_dialog() {
  local try box answer=0
  dialog=
  for try in $(seq 100); do
    dialog=$(xdotool search --all --onlyvisible --pid "$app" --name '^Convert$' 2>/dev/null | head -n 1) || true
    [ -n "$dialog" ] && break
    no_message_box "after Start was pressed"
    sleep 0.2
  done
  [ -n "$dialog" ] || vs_fail "the progress dialog did not appear within 20 s of Start"
  log=
  for try in $(seq 240); do
    box=$(message_boxes | head -n 1)
    if [ -n "$box" ]; then
      [ "$answer" -lt "${#answers[@]}" ] || {
        import -window "$box" "$pictures/unexpected-message.png" 2>/dev/null || true
        vs_fail "an unexpected message box appeared during the conversion (see $pictures/unexpected-message.png)"
      }
      sleep 0.3
      [ "$answer" -eq 0 ] && import -window "$box" "$pictures/replace-question.png"
      point_at "$box" 60 30
      keys "${answers[$answer]}"
      answer=$((answer + 1))
      for _ in $(seq 50); do vs_windows "$app" | grep -qx "$box" || break; sleep 0.2; done
      vs_windows "$app" | grep -qx "$box" && vs_fail "the replace question stayed after \"${answers[$((answer - 1))]}\""
      continue
    fi
    click_widget "$dialog" dialog.ui plainTextEdit
    keys ctrl+a ctrl+c
    log=$(clipboard)
    grep -q '^Convert: .* Succeeded' <<<"$log" && break
    kill -0 "$app" 2>/dev/null || vs_fail "the application ended during the conversion"
    sleep 0.3
  done
  grep -q '^Convert: .* Succeeded' <<<"$log" || vs_fail "no summary in the progress dialog within 2 minutes; its log: $log"
  [ "$answer" -eq "${#answers[@]}" ] || vs_fail "$answer of ${#answers[@]} replace questions were asked"
  click_widget "$dialog" dialog.ui plainTextEdit  # drops the selection before the picture
}
expect_summary() {
  local got
  got=$(grep '^Convert: ' <<<"$log" | tail -n 1)
  [ "$got" = "$1" ] || vs_fail "the summary reads \"$got\", expected \"$1\"; the log: $log"
}
close_dialog() {
  local try
  click_widget "$dialog" dialog.ui cancel
  for try in $(seq 50); do
    vs_windows "$app" | grep -qx "$dialog" || return 0
    sleep 0.2
  done
  vs_fail "the progress dialog did not close on its Close button"
}

# An output: AMR as ffprobe reads it, and its duration within 0.1 s of the one expected.
expect_amr() {
  local file=$1 want=$2 info format codec duration
  [ -f "$file" ] || vs_fail "no output $file; the folder holds: $(ls -A "$outdir" 2>/dev/null)"
  info=$(timeout 30 ffprobe -v error -show_entries format=format_name,duration:stream=codec_name \
           -of default=noprint_wrappers=1 "$file") || vs_fail "ffprobe cannot read $file"
  format=$(sed -n 's/^format_name=//p' <<<"$info")
  codec=$(sed -n 's/^codec_name=//p' <<<"$info")
  duration=$(sed -n 's/^duration=//p' <<<"$info")
  [ "$format" = amr ] && [ "$codec" = amr_nb ] || vs_fail "$file is $format/$codec, not amr/amr_nb"
  awk -v d="$duration" -v w="$want" 'BEGIN { exit !(d - w < 0.1 && w - d < 0.1) }' ||
    vs_fail "$file lasts $duration s, expected about $want s"
  echo "   $(basename "$file"): $format/$codec, $duration s"
}
# The preview's time label as a picture; whether two such pictures are the same.
time_label=($(ui_rect mainwindow.ui stcTime))
grab_time() {
  import -window "$window" -crop "${time_label[2]}x${time_label[3]}+${time_label[0]}+${time_label[1]}" +repage "$1"
}
# The box where two pictures differ, "WxH+X+Y" ("0x0+..." when they do not).
differ() {
  convert "$1" "$2" -compose difference -composite -threshold 10% -format '%@' info: 2>/dev/null
}
same_picture() {
  case "$(differ "$1" "$2")" in 0x0+*) return 0 ;; *) return 1 ;; esac
}
mean_volume() {
  timeout 30 ffmpeg -nostdin -hide_banner -i "$1" -af volumedetect -f null - 2>&1 |
    sed -n 's/.*mean_volume: \(-\?[0-9.]*\) dB.*/\1/p'
}

step "screen: a virtual screen, settings and HOME in a scratch folder"
vs_start_screen

step "settings: MP3 as the last format used"
mkdir -p "$XDG_CONFIG_HOME/$logo"
printf '[General]\nformat=MP3\n' >"$XDG_CONFIG_HOME/$logo/$appname.conf"

step "media: two stereo tones of one level, 6 s WAV and 4 s Ogg Vorbis (a name with a space)"
# Loud enough that the speech codec keeps level differences as they are.
mkdir -p "$media"
tone="aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*440*t):s=44100:d"
ffmpeg -nostdin -loglevel error -f lavfi -i "$tone=6" "$media/tone.wav"
ffmpeg -nostdin -loglevel error -f lavfi -i "$tone=4" -c:a libvorbis "$media/second tone.ogg"

step "start: scripts/run.sh"
vs_start_app
sleep 1
size=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
form=($(ui_rect mainwindow.ui MainWindow))
[ "$size" = "${form[2]}x${form[3]}" ] || vs_fail "the window is $size, its form ${form[2]}x${form[3]}"
no_message_box "at start-up"

step "drop: both files dragged from a drag source onto the table"
vs_start_drag_source "$media/tone.wav" "$media/second tone.ogg"
point_at "$source_window" 80 40
xdotool mousedown 1
sleep 0.3
from=($(window_origin "$source_window")) to=($(window_origin "$window"))
to=($((to[0] + table[0] + table[2] / 2)) $((to[1] + table[1] + table[3] / 2)))
from=($((from[0] + 80)) $((from[1] + 40)))
for i in $(seq 1 20); do
  xdotool mousemove $((from[0] + (to[0] - from[0]) * i / 20)) $((from[1] + (to[1] - from[1]) * i / 20))
  sleep 0.05
done
sleep 0.3
xdotool mouseup 1
for try in $(seq 100); do kill -0 "$drag" 2>/dev/null || break; sleep 0.1; done
kill -0 "$drag" 2>/dev/null && vs_fail "the drag did not end within 10 s"
grep -qx 'drop: copy' "$scratch/drag.log" || vs_fail "the window did not take the drop: $(cat "$scratch/drag.log")"
sleep 0.5
no_message_box "after the drop"
expect_cell 0 0 "$media/tone.wav"
expect_cell 1 0 "$media/second tone.ogg"
expect_cell 0 1 "00:00:06.000"
expect_cell 1 1 "00:00:04.000"

step "row 1: clip 1.000 s to 3.500 s, volume 50"
click_cell 0 4
keys ctrl+a
xdotool type --delay 60 "00:00:01.000"
sleep 0.3
no_message_box "after the start time was typed"
click_cell 0 5
keys ctrl+a
xdotool type --delay 60 "00:00:03.500"
sleep 0.3
no_message_box "after the end time was typed"
click_cell 0 6
keys F4  # opens the volume list; "Normal" (100) is current, five up is 50
keys Up Up Up Up Up Return
no_message_box "after the volume was chosen"
expect_cell 0 4 "00:00:01.000"
expect_cell 0 5 "00:00:03.500"
expect_cell 0 6 "50"
expect_cell 1 6 "Normal"

step "preview: row 1's clip played to its end, then row 2 played from its start"
labels=$scratch/labels
mkdir -p "$labels"
click_cell 0 0
grab_time "$labels/idle.png"
click_widget "$window" mainwindow.ui btnPlayClip
# While the clip plays the label changes at every tick; at the clip end it stays (three equal
# pictures half a second apart), up to 30 s.
still=0
for try in $(seq 60); do
  sleep 0.5
  grab_time "$labels/now.png"
  if ! same_picture "$labels/now.png" "$labels/idle.png" && [ -f "$labels/last.png" ] &&
     same_picture "$labels/now.png" "$labels/last.png"; then
    still=$((still + 1))
    [ "$still" -ge 2 ] && break
  else
    still=0
  fi
  cp "$labels/now.png" "$labels/last.png"
done
[ "$still" -ge 2 ] || vs_fail "the clip of row 1 did not play to its end within 30 s"
no_message_box "after the clip was played"
click_cell 1 0
sleep 1  # several ticks of the preview's poll, which runs on after the clip end
grab_time "$labels/row2.png"  # 00:00:00.000/00:00:04.000
click_widget "$window" mainwindow.ui btnPlay
moved=
for try in $(seq 100); do
  grab_time "$labels/now.png"
  same_picture "$labels/now.png" "$labels/row2.png" || { moved=1; break; }
  sleep 0.05
done
cp "$labels/now.png" "$pictures/preview-label.png"
[ -n "$moved" ] || vs_fail "the time label did not move within 10 s of Play on row 2"
# The first text after Play must be 00:00:00.xxx/00:00:04.000: against the idle text only the
# milliseconds changed, which lie between 35 % and 49 % of the text's width (the seconds start
# at 28 %, the duration at 49 %).
ink=($(convert "$labels/row2.png" -fuzz 20% -format '%@' info: 2>/dev/null | tr 'x+' '  '))
box=($(differ "$labels/now.png" "$labels/row2.png" | tr 'x+' '  '))
awk -v w="${ink[0]}" -v l="${ink[2]}" -v bw="${box[0]}" -v x="${box[2]}" \
  'BEGIN { s = (x - l) / w; e = (x + bw - l) / w; exit !(w > 0 && s > 0.315 && e < 0.51) }' ||
  vs_fail "after Play on row 2 the time label does not show row 2 from its start (see $pictures/preview-label.png)"
echo "   row 2 plays from its start: the label's change lies at columns ${box[2]}-$((box[2] + box[0])) of ${ink[2]}-$((ink[2] + ink[0]))"
click_widget "$window" mainwindow.ui btnStop
no_message_box "after the preview"

step "format: AMR (first in the list) for each row"
for row in 0 1; do
  click_cell "$row" 0
  click_widget "$window" mainwindow.ui comFormat
  keys Home Return
  no_message_box "after AMR was chosen for row $((row + 1))"
done

step "folder: typed into the Out Folder box (does not exist yet)"
click_widget "$window" mainwindow.ui editFolder
keys ctrl+a
xdotool type --delay 20 "$outdir"
sleep 0.3
click_cell 0 0
import -window "$window" "$pictures/main-window.png"

step "convert: Start, the summary, Close"
click_widget "$window" mainwindow.ui btnStartConvert
run_dialog
import -window "$dialog" "$pictures/progress-dialog.png"
expect_summary "Convert: 2 Succeeded, 0 Failed, 0 User break."
close_dialog
no_message_box "after the progress dialog closed"

step "outputs: AMR files of the clip's length, row 1 at half the level"
expect_amr "$outdir/tone.amr" 2.5
expect_amr "$outdir/second tone.amr" 4.0
[ "$(ls -A "$outdir" | wc -l)" -eq 2 ] || vs_fail "the output folder holds more than the outputs: $(ls -A "$outdir")"
first=$(mean_volume "$outdir/tone.amr") second=$(mean_volume "$outdir/second tone.amr")
awk -v a="$first" -v b="$second" 'BEGIN { d = a - b; exit !(a != "" && b != "" && d > -7.5 && d < -4.5) }' ||
  vs_fail "row 1 is at $first dB, row 2 at $second dB: expected row 1 about 6 dB lower"
echo "   mean levels: row 1 $first dB, row 2 $second dB"
grep -qxF "OutFolder=$outdir" "$XDG_CONFIG_HOME/$logo/$appname.conf" ||
  vs_fail "the out folder was not stored in the settings"

step "again: Start, replace row 1 answered No, row 2 answered OK"
cp "$outdir/tone.amr" "$scratch/tone.amr.before"
touch -d '2000-01-01' "$outdir/second tone.amr"
answers=(Escape Return)
click_widget "$window" mainwindow.ui btnStartConvert
run_dialog
import -window "$dialog" "$pictures/progress-dialog-again.png"
expect_summary "Convert: 1 Succeeded, 0 Failed, 1 User break."
grep -qF "Open [\"$outdir/tone.amr\"]" <<<"$log" && vs_fail "row 1 was converted although replacing it was answered No"
close_dialog
no_message_box "after the second run"
cmp -s "$outdir/tone.amr" "$scratch/tone.amr.before" || vs_fail "the file answered No was changed"
[ -n "$(find "$outdir/second tone.amr" -newermt 2001-01-01)" ] || vs_fail "the file answered OK was not written again"
expect_amr "$outdir/second tone.amr" 4.0

echo "PASSED; pictures in $pictures: $(cd "$pictures" && echo *.png)"
