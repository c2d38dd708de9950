#!/usr/bin/env bash
# Remakes the committed seed corpora in fuzz/seeds, one folder per harness:
#   audio   tiny tagged audio files (a twentieth of a second of 8 kHz mono) for the tag reader and
#           the decoder; needs the tools of tests/fixtures/audio/make-fixtures.sh
#   lrc     a few LRC texts
#   wxk     well-formed .wxk files of every shape, written from the layout
#   keystore, registry, reply, args, bridge   JSON texts; keystore needs node and tests/wallet/oracle's
#           packages (npm ci there)
# Usage: fuzz/make-seeds.sh [SET ...]     (default: every set)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seeds=$here/seeds
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
q="-hide_banner -loglevel error -y"

fresh() {
  for name in "$@"; do
    rm -rf "${seeds:?}/$name"
    mkdir -p "$seeds/$name"
  done
}

audio() {
  fresh tags decode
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
}

lrc() {
  fresh lrc
  printf '[ti:Title]\n[ar:Artist]\n[offset:+250]\n[00:01.00]First line\n[00:02.50][00:04.75]Twice\n[01:02.345]Last\n' \
    > "$seeds/lrc/tags.lrc"
  printf '[00:00.00]\r\n[00:03]no fraction\r\n[99:59.99]far\r\n' > "$seeds/lrc/crlf.lrc"
  printf '\xef\xbb\xbf[00:05.1]bom and one digit\n[00:05.100]same time\n[xx:yy]not a time\n' > "$seeds/lrc/bom.lrc"
}

# Hashes and sealed texts are filler: the decoder does not judge them.
wxk() {
  fresh wxk
  python3 - "$seeds/wxk" <<'PY'
import os, struct, sys
d = sys.argv[1]
u16 = lambda v: struct.pack('<H', v)
u32 = lambda v: struct.pack('<I', v)
u64 = lambda v: struct.pack('<Q', v)
text = lambda s: u64(len(s.encode())) + s.encode()
blob = lambda b: u64(len(b)) + b
def header(access, layers=(("audio/mp3",),), chunks=1):
    h = u16(1) + u32(0) + text("0123456789abcdef0123456789abcdef") + bytes(range(20)) + u64(len(layers))
    for i, (codec,) in enumerate(layers):
        h += u64(i) + text(codec)
    return h + access + bytes(32) + u64(chunks)
def body(n_chunks, key, recipients):
    b = u64(n_chunks)
    for g in range(n_chunks):
        b += u64(0) + u64(g) + u64(g) + blob(bytes([g]) * (16 + g))
    steps = max(0, (n_chunks - 1).bit_length())
    b += u64(n_chunks) + b''.join(u64(steps) + (bytes(32) + bytes([g & 1])) * steps for g in range(n_chunks))
    b += (b'\x01' + bytes(range(32))) if key else b'\x00'
    b += u64(len(recipients)) + b''.join(bytes(32) + bytes(24) + blob(bytes(48)) for _ in recipients)
    return b
seeds = {
    'open': header(u32(3) + u32(0) + b'\x00') + body(1, True, []),
    'wallet': header(u32(0) + text("0xabc")) + body(2, False, ["a"]),
    'allowlist': header(u32(1) + u64(2) + text("alice") + text("bob"), chunks=3) + body(3, False, ["a", "b"]),
    'any-wallet': header(u32(2) + b'\x01' + text("any"), layers=(("audio/wxk",), ("video/x",))) + body(5, False, []),
    'password': header(u32(3) + u32(2) + b'\x01' + bytes(32)) + body(0, True, []),
}
for name, data in seeds.items():
    open(os.path.join(d, name + '.wxk'), 'wb').write(data)
PY
}

keystore() {
  fresh keystore
  local oracle=$here/../tests/wallet/oracle key=4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318
  # Cheap derivations (scrypt N = 1024, PBKDF2 c = 4096) keep the runs fast; all open with the
  # harness's password.
  node "$oracle/keystore.mjs" encrypt $key testpassword scrypt > "$seeds/keystore/scrypt.json"
  node "$oracle/keystore.mjs" encrypt $key testpassword pbkdf2 > "$seeds/keystore/pbkdf2.json"
  sed 's/"Crypto"/"crypto"/; s/"n":1024/"n":1500/' "$seeds/keystore/scrypt.json" > "$seeds/keystore/lower-crypto.json"
}

registry() {
  fresh registry
  cat > "$seeds/registry/full.json" <<'JSON'
{
  "active_id": "w1",
  "active_network": "amoy",
  "wallets": [
    {
      "id": "w1",
      "name": "Main \"quoted\"\u0001",
      "address": "0x5aAeb6053F3E94C9b9A09f33669435E7Ef1BeAed",
      "kind": "mnemonic",
      "created_at": "2026-01-02T03:04:05Z"
    }
  ],
  "explorer_api_key": "vzp1:AAAA",
  "address_book": [
    {
      "id": "c1",
      "name": "Friend",
      "address": "0xfB6916095ca1df60bB79Ce92cE3Ea74c37c5d359"
    }
  ],
  "auto_lock_minutes": 15
}
JSON
  printf '{"wallets":[["w2","By position","0x0000000000000000000000000000000000000001","privkey","2026"]],"address_book":[["c","n","a"]],"active_id":null,"explorer_api_key":null}' \
    > "$seeds/registry/arrays.json"
  printf '["w1"]' > "$seeds/registry/registry-array.json"
}

reply() {
  fresh reply
  printf '{"data":{"code":"ABCD-1234","expiresAt":"2026-01-01T00:00:00Z"}}' > "$seeds/reply/pair-start.json"
  printf '{"data":{"status":"approved","jwt":"eyJ.x.y","user_id":"u1","expires_at":1767225600}}' > "$seeds/reply/pair-poll.json"
  printf '{"data":[{"track_id":"t1","title":"Song","artist":"A","album":"B","duration_seconds":215,"stream_url":"https://s/1","artwork_url":null,"age_rating":"all"}]}' \
    > "$seeds/reply/tracks.json"
  printf '{"data":{"url":"https://cdn.example/1.mp3"}}' > "$seeds/reply/stream.json"
  printf '{"data":null,"error":{"code":"AUTH_EXPIRED","message":"session expired"}}' > "$seeds/reply/error.json"
  # A node's and an explorer's replies, and ones nested past the readers' bound of 128 levels.
  printf '{"jsonrpc":"2.0","id":1,"error":{"message":"boom","code":-32000,"data":{"z":1,"a":[2]}}}' > "$seeds/reply/node-error.json"
  printf '{"status":"1","message":"OK","result":[{"hash":"0x1","from":"0xab","to":"0xcd","value":"10","timeStamp":"5","isError":"0","tokenDecimal":"6","tokenSymbol":"T"}]}' \
    > "$seeds/reply/explorer.json"
  { printf '{"error":'; printf '%.0s[' $(seq 200); printf '%.0s]' $(seq 200); printf '}'; } > "$seeds/reply/deep-error.json"
  { printf '{"result":['; printf '%.0s{"a":' $(seq 130); printf '1'; printf '%.0s}' $(seq 130); printf ']}'; } > "$seeds/reply/deep-row.json"
}

args() {
  fresh args
  local i=0 call
  for call in \
    '{"name":"text","args":{"value":"x"}}' \
    '{"name":"path","args":{"path":"/music/a.mp3"}}' \
    '{"name":"optional_text","args":{"value":null}}' \
    '{"name":"secret","args":{"password":"pw"}}' \
    '{"name":"optional_secret"}' \
    '{"name":"f32","args":{"gainDb":-3.5}}' \
    '{"name":"f64","args":{"seconds":1e308}}' \
    '{"name":"index","args":{"band":18446744073709551615}}' \
    '{"name":"u64","args":{"amount":-1}}' \
    '{"name":"boolean","args":{"enabled":true}}' \
    '{"name":"text_list","args":{"paths":["a","b"]}}' \
    '{"name":"text_pair_list","args":{"recipients":[{"wallet":"w","pubkey":"p"},["w2","p2"]]}}' \
    '{"name":"many","args":{"input":"in","track":2,"gainDb":1,"password":"s","enabled":false,"tags":[]}}' \
    '{"name":"shell:event|listen","args":{"event":"e"}}' \
    '{"name":"text","args":{"value":1}}'; do
    printf '%s' "$call" > "$seeds/args/call-$((i++)).json"
  done
}

# Posted texts for the bridge's reader: calls with escapes, nesting, repeated keys and numbers at
# the edges of their kinds, and a text that is JSON but no call.
bridge() {
  fresh bridge
  printf '%s' '{"name":"cmd_play_file","args":{"path":"/music/a b.mp3"}}' > "$seeds/bridge/play.json"
  printf '%s' '{"name":"cmd_save_lyrics_lrc","args":{"trackPath":"/m/\u00e9t\u00e9.flac","lrc":"[00:01.00]line\n[00:02.50]\ud83d\ude00"}}' \
    > "$seeds/bridge/escapes.json"
  printf '%s' '{"name":"cmd_convert_to_wxk_wallet","args":{"input":"/a.mp3","output":"/a.wxk","recipients":[{"wallet":"0xabc","pubkey":"0x00"},{"wallet":"w","pubkey":"p"}],"quality":null}}' \
    > "$seeds/bridge/nested.json"
  printf '%s' '{"name":"cmd_set_eq_band","args":{"band":3,"gainDb":-1.5e0,"band":18446744073709551615,"n":[0,-0,1E-2,-9223372036854775809]}}' \
    > "$seeds/bridge/numbers.json"
  printf '%s' '{"name":"shell:event|listen","args":{"event":"tray:play"}} ' > "$seeds/bridge/shell.json"
  printf '%s' '[{"name":"x"},{"args":{}}, true, false, null, ""]' > "$seeds/bridge/not-a-call.json"
}

backup() {
  fresh backup
  # A whole file (first byte even) and a decrypted payload (first byte odd), both made by the
  # test-only independent writer of tests/wallet/oracle (npm ci there) and zstd.
  printf '{"created_at":"2025-01-02T03:04:05+00:00","wallets":[{"name":"A","kind":"privkey","private_key_hex":"%064x"},["B","mnemonic","%064x"]]}' 1 2 > body.json
  node "$here/../tests/wallet/oracle/backup.mjs" write fuzz-password body.json file.zovezada
  { printf '\0'; cat file.zovezada; } > "$seeds/backup/file"
  { printf '\1'; zstd -19 -q -c body.json; } > "$seeds/backup/payload"
  # Payloads in the decoder's pre-1.0 frame formats (v0.5, v0.6, v0.7), each asking for its
  # largest window: 25 or 26 bytes that once made the reader reserve 64 or 128 MiB.
  printf '\1\x25\xb5\x2f\xfd\x0f\x40\x00\x0e{"wallets":[]}\xc0\x00\x00' > "$seeds/backup/payload-v05"
  printf '\1\x26\xb5\x2f\xfd\x0f\x40\x00\x0e{"wallets":[]}\xc0\x00\x00' > "$seeds/backup/payload-v06"
  printf '\1\x27\xb5\x2f\xfd\x00\x88\x40\x00\x0e{"wallets":[]}\xc0\x00\x00' > "$seeds/backup/payload-v07"
}

sets=("$@")
[ ${#sets[@]} -gt 0 ] || sets=(audio lrc wxk keystore registry reply args backup bridge)
for set in "${sets[@]}"; do "$set"; done
