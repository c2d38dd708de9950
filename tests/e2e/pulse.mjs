// A private PulseAudio daemon whose only sink is a null sink, with parec recording its monitor:
// what the program plays can be measured sample by sample.
import { spawn, spawnSync } from "node:child_process";
import { mkdirSync, readFileSync, statSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";

export const RATE = 48000;

export class NullSink {
  // Starts the daemon in `dir` and points this process (and the programs it starts) at it.
  static async start(dir) {
    mkdirSync(`${dir}/run`, { recursive: true });
    process.env.PULSE_RUNTIME_PATH = `${dir}/run`;
    const socket = `${dir}/native`;
    const daemon = spawn(
      "pulseaudio",
      ["-n", "--daemonize=no", "--system=false", "--exit-idle-time=-1", "--disallow-exit", "--use-pid-file=no",
       "--disable-shm=yes", "-L", `module-null-sink sink_name=vze2e format=float32le rate=${RATE} channels=2`,
       "-L", `module-native-protocol-unix auth-anonymous=1 socket=${socket}`],
      { stdio: "ignore" },
    );
    process.env.PULSE_SERVER = `unix:${socket}`;
    for (let i = 0; spawnSync("pactl", ["info"]).status !== 0; i++) {
      if (i > 100) throw new Error("pulseaudio did not start");
      await sleep(100);
    }
    const capturePath = `${dir}/capture.raw`;
    const recorder = spawn("parec", ["--raw", "--device=vze2e.monitor", "--format=float32le", `--rate=${RATE}`,
                                     "--channels=2", "--latency-msec=20", capturePath], { stdio: "ignore" });
    return new NullSink(daemon, recorder, capturePath);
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

  // RMS of the left channel in 100 ms windows, from frame `from` on.
  windows(from) {
    const bytes = readFileSync(this.capturePath);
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
