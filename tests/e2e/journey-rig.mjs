// Fixtures for the user journeys: tagged tones made with sox and ffmpeg, a WAV file's length read
// from its header, and a stand-in for the synced-lyrics service on loopback.
import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname } from "node:path";

// A stereo tone of `seconds` at `hz`, written to `path` (its extension picks the format) with the
// given tags.
export function makeTone(path, { seconds, hz, tags = {} }) {
  mkdirSync(dirname(path), { recursive: true });
  const wav = `${path}.raw.wav`;
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", wav, "synth", String(seconds), "sine", String(hz), "vol", "0.5"]);
  const meta = Object.entries(tags).flatMap(([key, value]) => ["-metadata", `${key}=${value}`]);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-i", wav, ...meta, path]);
  execFileSync("rm", ["-f", wav]);
}

// The format (channels, rate, bits per sample) and length of a PCM WAV file, from its "fmt " and "data" chunks.
export function wavInfo(path) {
  const bytes = readFileSync(path);
  if (bytes.toString("ascii", 0, 4) !== "RIFF" || bytes.toString("ascii", 8, 12) !== "WAVE") throw new Error(`${path} is not a WAV file`);
  let format;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString("ascii", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === "fmt ") {
      format = { channels: bytes.readUInt16LE(at + 10), rate: bytes.readUInt32LE(at + 12), byteRate: bytes.readUInt32LE(at + 16),
                 bits: bytes.readUInt16LE(at + 22) };
    } else if (id === "data") {
      if (!format) throw new Error(`${path}: data before fmt`);
      return { ...format, seconds: size / format.byteRate };
    }
    at += 8 + size + (size % 2);
  }
  throw new Error(`${path} has no data chunk`);
}

// Answers the lyrics service's exact lookup with whatever `answer` holds at the time (null: not
// found) and its search with an empty list; every request is kept.
export class FakeLyrics {
  static async start() {
    const fake = new FakeLyrics();
    await new Promise((resolve) => fake.server.listen(0, "127.0.0.1", resolve));
    fake.origin = `http://127.0.0.1:${fake.server.address().port}`;
    return fake;
  }

  constructor() {
    this.answer = null;
    this.requests = [];
    this.server = createServer((request, response) => {
      const url = new URL(request.url, "http://fake");
      this.requests.push({ path: url.pathname, query: Object.fromEntries(url.searchParams) });
      const found = url.pathname === "/api/get" && this.answer;
      response.writeHead(found || url.pathname === "/api/search" ? 200 : 404, { "content-type": "application/json" });
      response.end(JSON.stringify(found ? { id: 1, ...this.answer } : url.pathname === "/api/search" ? [] : { message: "not found" }));
    });
  }

  stop() {
    return new Promise((resolve) => this.server.close(resolve));
  }
}

// The pitch of a pure tone in a float32 stereo recording: zero crossings of the left channel over
// `frames` frames from frame `from`, ignoring the hum of near-silence. Only the time between
// crossings that follow each other within `longestHalfPeriod` seconds counts, so a dropout (which
// the caller bounds on its own) does not read as a lower pitch.
export function toneHz(capturePath, from, frames, rate, longestHalfPeriod = 0.01) {
  const bytes = readFileSync(capturePath);
  const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
  const end = Math.min(from + frames, samples.length / 2);
  let halves = 0;
  let sounding = 0;
  let sign = 0;
  let last = -1;
  for (let f = from; f < end; f++) {
    const v = samples[f * 2];
    if (Math.abs(v) < 0.01) continue;
    const now = Math.sign(v);
    if (sign !== 0 && now !== sign) {
      if (last >= 0 && f - last <= longestHalfPeriod * rate) {
        halves++;
        sounding += f - last;
      }
      last = f;
    }
    sign = now;
  }
  return sounding === 0 ? 0 : halves / 2 / (sounding / rate);
}
