#!/usr/bin/env bash
# Remakes the committed seed corpora in fuzz/seeds: a few tiny tagged audio files (a twentieth of a
# second of 8 kHz mono) for the tag reader and the decoder, and a few LRC texts. Needs the tools of
# tests/fixtures/audio/make-fixtures.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seeds=$here/seeds
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
q="-hide_banner -loglevel error -y"
rm -rf "$seeds"
mkdir -p "$seeds/tags" "$seeds/decode" "$seeds/lrc"
cd "$tmp"

sox -n -r 8000 -b 16 -c 1 tone.wav synth 0.05 sine 440 gain -3
ffmpeg $q -f lavfi -i color=c=red:s=4x4 -frames:v 1 cover.png
lame --quiet -b 8 --tt "Title" --ta "Artist" --tl "Album" --ty 2001 --tn 3/9 --tg Rock \
  --ti cover.png --add-id3v2 tone.wav id3.mp3
flac --silent --force --no-padding -T TITLE=Title -T ARTIST=Artist -T ALBUM=Album -T TRACKNUMBER=3 \
  --picture=cover.png -o tagged.flac tone.wav
oggenc --quiet -t Title -a Artist -l Album -N 3 -o tagged.ogg tone.wav
ffmpeg $q -i tone.wav -c:a aac -b:a 16k -metadata title=Title -metadata artist=Artist \
  -metadata album=Album -metadata track=3 tagged.m4a
ffmpeg $q -i tone.wav -c:a pcm_s16le -metadata title=Title -metadata artist=Artist tagged.wav

cp id3.mp3 tagged.flac tagged.ogg tagged.m4a tagged.wav "$seeds/tags/"
cp id3.mp3 tagged.flac tagged.ogg tagged.m4a "$seeds/decode/"
sox tone.wav -e ms-adpcm "$seeds/decode/adpcm.wav"
ffmpeg $q -i tone.wav -c:a pcm_s16be "$seeds/decode/pcm.caf"

printf '[ti:Title]\n[ar:Artist]\n[offset:+250]\n[00:01.00]First line\n[00:02.50][00:04.75]Twice\n[01:02.345]Last\n' \
  > "$seeds/lrc/tags.lrc"
printf '[00:00.00]\r\n[00:03]no fraction\r\n[99:59.99]far\r\n' > "$seeds/lrc/crlf.lrc"
printf '\xef\xbb\xbf[00:05.1]bom and one digit\n[00:05.100]same time\n[xx:yy]not a time\n' > "$seeds/lrc/bom.lrc"

# The backup reader: a whole file (first byte even) and a decrypted payload (first byte odd), both
# made by the test-only independent writer of tests/wallet/oracle (npm ci there) and zstd.
mkdir -p "$seeds/backup"
printf '{"created_at":"2025-01-02T03:04:05+00:00","wallets":[{"name":"A","kind":"privkey","private_key_hex":"%064x"},["B","mnemonic","%064x"]]}' 1 2 > body.json
node "$here/../tests/wallet/oracle/backup.mjs" write fuzz-password body.json file.zovezada
{ printf '\0'; cat file.zovezada; } > "$seeds/backup/file"
{ printf '\1'; zstd -19 -q -c body.json; } > "$seeds/backup/payload"
