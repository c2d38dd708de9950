#!/usr/bin/env bash
# Makes demo-track.mp3, the demo song the player seals at first start, from nothing but synthesis:
# a 32-second piece of plucked tones over a soft drone, with an ID3v2 title, artist, album,
# unsynchronised lyrics and a small generated cover. Needs sox, ffmpeg (with libmp3lame) and
# python3-mutagen.
# Usage: make-demo-track.sh [OUTPUT]  (default: demo-track.mp3 beside this script)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-$here/demo-track.mp3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Eight bars of four notes, a pentatonic line, each note 1 s with a plucked envelope.
notes=(A3 C4 E4 G4  A4 G4 E4 D4  C4 E4 G4 A4  G4 E4 D4 C4  A3 C4 D4 E4  G4 A4 C5 A4  G4 E4 D4 C4  D4 C4 A3 A3)
parts=()
for i in "${!notes[@]}"; do
  f="$work/n$i.wav"
  sox -n -r 44100 -c 2 "$f" synth 1 pluck "${notes[$i]}" fade q 0.005 1 0.6 gain -6
  parts+=("$f")
done
sox "${parts[@]}" "$work/melody.wav"
sox -n -r 44100 -c 2 "$work/drone.wav" synth 32 sine A2 sine E3 tremolo 0.25 40 fade t 2 32 4 gain -20
sox -m "$work/melody.wav" "$work/drone.wav" "$work/mix.wav" reverb 40 norm -3

# A 96x96 cover: a gradient with a circle.
ffmpeg -loglevel error -f lavfi -i "gradients=s=96x96:c0=0x1b2a6b:c1=0x3fb8af:seed=7,format=rgb24" -frames:v 1 \
  -vf "geq=r='if(lt(hypot(X-48,Y-48),26),240,r(X,Y))':g='if(lt(hypot(X-48,Y-48),26),200,g(X,Y))':b='if(lt(hypot(X-48,Y-48),26),90,b(X,Y))'" \
  "$work/cover.png"

ffmpeg -loglevel error -y -i "$work/mix.wav" -c:a libmp3lame -b:a 128k -ar 44100 -write_xing 1 "$out"

# The tags, written with mutagen: ffmpeg stores lyrics as a user text frame, not as USLT.
/usr/bin/python3 - "$out" "$work/cover.png" <<'PY'
import sys
from mutagen.id3 import APIC, ID3, TALB, TIT2, TPE1, USLT

path, cover = sys.argv[1], sys.argv[2]
lyrics = ("Glass in the orchard, light on the vine\n"
          "Every note sealed, every key is mine\n"
          "Play it open, pass it on\n"
          "The orchard sings when the night is gone")
tags = ID3()
tags.add(TIT2(encoding=3, text="Glass Orchard"))
tags.add(TPE1(encoding=3, text="VevoZodid Studio"))
tags.add(TALB(encoding=3, text="VevoZodid Demo"))
tags.add(USLT(encoding=3, lang="eng", desc="", text=lyrics))
with open(cover, "rb") as f:
    tags.add(APIC(encoding=3, mime="image/png", type=3, desc="Cover", data=f.read()))
tags.save(path, v2_version=3)
PY
echo "wrote $out"
