// A private PulseAudio daemon whose only sink is a null sink, with parec recording its monitor, or
// a pipe sink read at a device's pace: what the program plays can be measured sample by sample.
import { execFileSync, spawn, spawnSync } from "node:child_process";
import { existsSync, mkdirSync, readFileSync, statSync } from "node:fs";
import { dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { setTimeout as sleep } from "node:timers/promises";

export const RATE = 48000;
const here = dirname(fileURLToPath(import.meta.url));

// Polls `done` (which may be async) until it answers a truthy value, and answers that value;
// throws `what` after `timeoutMs`.
export async function until(done, what, timeoutMs = 10000) {
  for (const deadline = Date.now() + timeoutMs; ; await sleep(20)) {
    const value = await done();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out: ${what}`);
  }
}

// Starts a daemon in `dir` with `sink` (a module and its arguments) as its only sink, and points
// this process (and the programs it starts) at it.
async function startDaemon(dir, sink) {
  mkdirSync(`${dir}/run`, { recursive: true });
  process.env.PULSE_RUNTIME_PATH = `${dir}/run`;
  const socket = `${dir}/native`;
  const daemon = spawn(
    "pulseaudio",
    ["-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
     "--disable-shm=yes", "-L", sink, "-L", `module-native-protocol-unix auth-anonymous=1 socket=${socket}`],
    { stdio: "ignore" },
  );
  process.env.PULSE_SERVER = `unix:${socket}`;
  await until(() => spawnSync("pactl", ["info"]).status === 0, "pulseaudio did not start");
  return daemon;
}

export class NullSink {
  static async start(dir) {
    const daemon = await startDaemon(dir, `module-null-sink sink_name=vze2e format=float32le rate=${RATE} channels=2`);
    const capturePath = `${dir}/capture.raw`;
    const recorder = spawn("parec", ["--raw", "--device=vze2e.monitor", "--format=float32le", `--rate=${RATE}`,
                                     "--channels=2", "--latency-msec=20", capturePath], { stdio: "ignore" });
    const sink = new NullSink(daemon, recorder, capturePath);
    await sink.probe(`${dir}/probe.wav`);
    return sink;
  }

  // A daemon that answers may still be bringing its sink up: a short tone is played until the
  // recording has it and has gone quiet again, so that the sink, its monitor and the recorder all
  // run before a test's first sound.
  async probe(tone) {
    execFileSync("sox", ["-n", "-r", String(RATE), "-b", "16", "-c", "2", tone, "synth", "0.3", "square", "500", "vol", "0.5"]);
    const heard = () => this.windows(0).some((v) => v > 0.2);
    await until(() => heard() || (spawnSync("paplay", [tone], { timeout: 5000 }), heard()),
                "the null sink never played the probe tone");
    await until(() => this.windows(0).at(-1) <= 0.2, "the probe tone never ended");
  }

  constructor(daemon, recorder, capturePath) {
    this.daemon = daemon;
    this.recorder = recorder;
    this.capturePath = capturePath;
  }

  // The stereo frames recorded so far: a mark to measure from.
  frames() {
    try {
      return statSync(this.capturePath).size / 8;
    } catch {
      return 0;  // parec has not written yet
    }
  }

  // Waits until the sink has played `seconds` more: its own clock, not this process's.
  async played(seconds) {
    const target = this.frames() + seconds * RATE;
    await until(() => this.frames() >= target, `the sink plays ${seconds} s`);
  }

  // RMS of the left channel in 100 ms windows, from frame `from` on.
  windows(from) {
    let bytes;
    try {
      bytes = readFileSync(this.capturePath);
    } catch {
      return [];  // parec has not written yet
    }
    const samples = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.length / 4));
    const size = RATE / 10;
    const rms = [];
    for (let start = from; (start + size) * 2 <= samples.length; start += size) {
      let sum = 0;
      for (let f = start; f < start + size; f++) sum += samples[f * 2] ** 2;
      rms.push(Math.sqrt(sum / size));
    }
    return rms;
  }

  stop() {
    this.recorder.kill();
    this.daemon.kill();
  }
}

// A sink that writes what it plays into a pipe, read at a device's pace into the recording. It has
// no monitor to be rewound: the recording is exactly the sequence of frames the sink played, each
// once, as a sound card would have played them.
export class PipeSink extends NullSink {
  static async start(dir) {
    const fifo = `${dir}/sink.fifo`;
    const daemon = await startDaemon(
      dir, `module-pipe-sink sink_name=vze2e file=${fifo} format=float32le rate=${RATE} channels=2`);
    await until(() => existsSync(fifo), "the pipe sink made no pipe");
    const capturePath = `${dir}/capture.raw`;
    const reader = spawn("python3", [`${here}/pipe_reader.py`, fifo, capturePath, String(RATE), "8"], { stdio: "ignore" });
    // An idle sink writes nothing, and its clock would stop: a stream of zeros keeps it running.
    const zeros = spawn("pacat", ["--playback", "--raw", "--format=float32le", `--rate=${RATE}`, "--channels=2",
                                  "/dev/zero"], { stdio: "ignore" });
    const sink = new PipeSink(daemon, reader, capturePath);
    sink.zeros = zeros;
    await sink.probe(`${dir}/probe.wav`);
    return sink;
  }

  stop() {
    this.zeros.kill();
    super.stop();
  }
}
