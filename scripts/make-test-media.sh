#!/usr/bin/env bash
# Makes the media files that the tests read, into the folder given (cached: a file that exists is
# kept, and the whole set is made again only when this script's recipe version changes).
set -euo pipefail
out=${1:?usage: make-test-media.sh <folder>}
version=7
mkdir -p "$out"
cd "$out"
if [ "$(cat .stamp 2>/dev/null || true)" = "$version" ]; then exit 0; fi
rm -f ./*.* .stamp

ff() { ffmpeg -nostdin -hide_banner -loglevel error -y "$@"; }

# 60 s stereo 44100 Hz 16-bit: each channel's pitch rises by one step every second, so a cut can be
# located by the frequency at its start.
ff -f lavfi -i "aevalsrc=exprs='0.5*sin(2*PI*(220+20*floor(t))*t)|0.4*sin(2*PI*(330+20*floor(t))*t)':s=44100:d=60" \
   -c:a pcm_s16le tone.wav
ff -i tone.wav -c:a libmp3lame -b:a 128k tone.mp3
ff -i tone.wav -c:a aac -b:a 128k tone.m4a
ff -i tone.wav -c:a libvorbis -b:a 128k tone.ogg
# 10 s mono 22050 Hz 16-bit.
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=10" -c:a pcm_s16le mono22050.wav
# 10 s of 5.1 at 48000 Hz: AC3 and DTS.
six="aevalsrc=exprs='0.3*sin(2*PI*300*t)|0.3*sin(2*PI*400*t)|0.3*sin(2*PI*500*t)|0.2*sin(2*PI*60*t)|0.3*sin(2*PI*600*t)|0.3*sin(2*PI*700*t)':s=48000:d=10:c=5.1"
ff -f lavfi -i "$six" -c:a ac3 -b:a 448k surround51.ac3
ff -f lavfi -i "$six" -c:a dca -strict -2 surround51.dts
# 10 s MP4: H.264 video with AAC audio, and video only.
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=10" -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=10" \
   -map 0:v -map 1:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 96k -ac 2 video.mp4
ff -f lavfi -i "testsrc2=size=320x240:rate=25:duration=10" -c:v libx264 -preset ultrafast -pix_fmt yuv420p video-only.mp4
# 10 s Matroska: one video stream (index 0) and three audio streams (indexes 1, 2, 3).
ff -f lavfi -i "testsrc2=size=160x120:rate=25:duration=10" \
   -f lavfi -i "sine=frequency=300:sample_rate=44100:duration=10" \
   -f lavfi -i "sine=frequency=500:sample_rate=48000:duration=10" \
   -f lavfi -i "sine=frequency=700:sample_rate=32000:duration=10" \
   -map 0:v -map 1:a -map 2:a -map 3:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p \
   -c:a:0 libmp3lame -c:a:1 aac -c:a:2 libvorbis three-audio.mkv
# 10 s MP3 with UTF-8 tags, characters beyond Latin-1 included.
ff -i tone.wav -t 10 -c:a libmp3lame -b:a 128k -id3v2_version 3 \
   -metadata title='Titel – 曲名' -metadata artist='Künstler Ωmega' -metadata album='Album ★' \
   -metadata track=7 -metadata date=2009 -metadata comment='Kommentar ü' tagged.mp3
# Pictures and subtitles, tiny and short. 10 pictures of 64x48 at 25/s (MPEG-4), 0.4 s of mono
# sound and two SubRip cues.
printf '1\n00:00:00,100 --> 00:00:00,240\nFirst line\n\n2\n00:00:00,250 --> 00:00:00,400\nSecond line\n' > cues.srt
ff -f lavfi -i "testsrc2=size=64x48:rate=25:duration=0.4" -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.4" \
   -i cues.srt -map 0:v -map 1:a -map 2:s -c:v mpeg4 -q:v 2 -c:a pcm_s16le -c:s srt pictures.mkv
rm cues.srt
# 4 pictures whose rows alternate between white (even rows) and black, losslessly coded.
ff -f lavfi -i "color=black:size=64x48:rate=25:duration=0.16,format=yuv420p,geq=lum='if(mod(Y\,2)\,16\,235)':cb=128:cr=128" \
   -c:v ffv1 stripes.mkv
# 5 raw BGR24 pictures of 32x24.
ff -f lavfi -i "testsrc2=size=32x24:rate=25:duration=0.2" -c:v rawvideo -pix_fmt bgr24 bgr24.nut
# H.264 whose pictures change from 64x48 to 32x24 after the fifth.
ff -f lavfi -i "testsrc2=size=64x48:rate=25:duration=0.2" -c:v libx264 -preset ultrafast -pix_fmt yuv420p sc-a.h264
ff -f lavfi -i "testsrc2=size=32x24:rate=25:duration=0.2" -c:v libx264 -preset ultrafast -pix_fmt yuv420p sc-b.h264
cat sc-a.h264 sc-b.h264 > sc.h264
ff -framerate 25 -i sc.h264 -c copy size-change.mp4
rm sc-a.h264 sc-b.h264 sc.h264
# Bad input: 1,000 bytes of an MP3, 64 KiB of fixed pseudo-random bytes, an empty file.
head -c 1000 tone.mp3 > small.mp3
openssl enc -aes-128-ctr -nosalt -K 00112233445566778899aabbccddeeff -iv 0 -in /dev/zero 2>/dev/null \
  | head -c 65536 > random.mp3 || true
[ "$(stat -c %s random.mp3)" -eq 65536 ]
: > empty.mp3
# For the description input: 3 s of sound whose first packet lies 2 s into the file (which starts
# with a picture at 0); 1 s of 640x480 pictures; 0.4 s of raw 352x288 pictures; 2 s of pictures
# and sound in one file.
ff -f lavfi -i "testsrc2=size=64x48:rate=1:duration=1" -itsoffset 2 \
   -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=3" -c:v rawvideo -c:a pcm_s16le late-start.nut
ff -f lavfi -i "testsrc2=size=640x480:rate=25:duration=1" -c:v mpeg4 -q:v 5 video640x480.avi
ff -f lavfi -i "testsrc2=size=352x288:rate=25:duration=0.4" -c:v rawvideo -pix_fmt yuv420p video352x288.nut
ff -f lavfi -i "testsrc2=size=160x120:rate=10:duration=2" -f lavfi -i "sine=frequency=300:sample_rate=22050:duration=2" \
   -c:v mpeg4 -c:a pcm_s16le video-sound.avi
# Seeds of the damaged-input tests, one per container kind: about 1 s of sound, small pictures where
# the container carries them, tags where it keeps them.
sine="sine=frequency=440:sample_rate=22050:duration=1"
pics="testsrc2=size=64x48:rate=25:duration=1"
# MP3 whose ID3v2.3 tag holds UTF-16 text frames (texts beyond Latin-1).
ff -f lavfi -i "$sine" -c:a libmp3lame -b:a 32k -id3v2_version 3 \
   -metadata title='Tïtel 曲' -metadata artist='Ωmega' -metadata album=Album -metadata track=3 seed.mp3
ff -f lavfi -i "$sine" -c:a aac -b:a 32k -metadata title=Title -metadata artist=Artist seed.m4a
ff -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=4" -c:a libvorbis -metadata title=Title -metadata album=Album seed.ogg
ff -f lavfi -i "sine=frequency=440:sample_rate=8000:duration=3" -c:a libopencore_amrnb -b:a 12.2k seed.amr
ff -f lavfi -i "$sine" -ar 48000 -ac 2 -c:a ac3 -b:a 64k seed.ac3
ff -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=0.3" -c:a dca -strict -2 seed.dts
ff -f lavfi -i "$sine" -c:a flac -metadata title=Title seed.flac
ff -f lavfi -i "$pics" -f lavfi -i "$sine" -f lavfi -i "sine=frequency=660:sample_rate=32000:duration=1" \
   -map 0:v -map 1:a -map 2:a -c:v mpeg4 -c:a:0 aac -b:a 32k -c:a:1 libvorbis -metadata title=Title seed.mkv
ff -f lavfi -i "$pics" -f lavfi -i "$sine" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 32k seed.mp4
ff -f lavfi -i "$pics" -f lavfi -i "$sine" -c:v mpeg1video -c:a mp2 -ar 44100 -f vob seed.mpg
ff -f lavfi -i "$pics" -f lavfi -i "$sine" -c:v mpeg4 -c:a libmp3lame -b:a 32k seed.avi
ff -f lavfi -i "$sine" -ar 8000 -c:a pcm_s16le -metadata title=Title seed.wav
ff -f lavfi -i "$pics" -f lavfi -i "$sine" -c:v flv1 -c:a libmp3lame -b:a 32k seed.flv
ff -f lavfi -i "$pics" -f lavfi -i "$sine" -c:v wmv2 -c:a wmav2 -b:a 32k -metadata title=Title seed.wmv
# MP3 behind a hand-made ID3v2.3 tag: a UTF-16 title and a zlib-compressed album frame.
hexbytes() { local h; for h in "$@"; do printf "\\x$h"; done; }
be32() { hexbytes $(printf '%02x %02x %02x %02x' $(($1 >> 24 & 255)) $(($1 >> 16 & 255)) $(($1 >> 8 & 255)) $(($1 & 255))); }
# A zlib stream of the bytes given as hex pairs: one stored block, then the Adler-32 sum.
zstored() {
  local a=1 b=0 n=$# h
  for h in "$@"; do a=$(((a + 16#$h) % 65521)); b=$(((b + a) % 65521)); done
  hexbytes 78 01 01 $(printf '%02x %02x %02x %02x' $((n & 255)) $((n >> 8)) $((~n & 255)) $((~n >> 8 & 255))) "$@"
  be32 $((b << 16 | a))
}
# id3frame <id> <flag bytes in hex> <file holding the frame's data>
id3frame() { printf '%s' "$1"; be32 "$(stat -c %s "$3")"; hexbytes $2; cat "$3"; }
ff -f lavfi -i "$sine" -c:a libmp3lame -b:a 32k -id3v2_version 0 -write_xing 0 plain.mp3
album=$( (printf '\0'; printf 'Packed album') | od -An -v -tx1)
{ hexbytes 01 ff fe; printf 'Title' | iconv -f UTF-8 -t UTF-16LE; } > title.bin
{ be32 "$(echo $album | wc -w)"; zstored $album; } > album.bin
{ id3frame TIT2 "00 00" title.bin; id3frame TALB "00 80" album.bin; head -c 64 /dev/zero; } > tag.bin
size=$(stat -c %s tag.bin)
{ printf 'ID3\3\0\0'
  hexbytes $(printf '%02x %02x %02x %02x' $((size >> 21 & 127)) $((size >> 14 & 127)) $((size >> 7 & 127)) $((size & 127)))
  cat tag.bin plain.mp3; } > seed-packed.mp3
rm plain.mp3 title.bin album.bin tag.bin
# Names with spaces, CJK characters and an emoji.
cp tone.wav "with space.wav"
cp tone.mp3 "中文 音频.mp3"
cp tone.wav "🎵 tone.wav"
echo "$version" > .stamp
