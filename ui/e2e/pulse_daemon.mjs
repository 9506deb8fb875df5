// ui/e2e/pulse_daemon.mjs - a PulseAudio daemon of the run's own for the agent's sound: one null
// sink "qvtest" on a private socket in a temporary folder, and a recorder of its monitor (16-bit
// mono at 48 kHz) whose file tells when sound first reached the sink.
import { spawn, spawnSync } from "node:child_process";
import { mkdtemp, open, rm, stat } from "node:fs/promises";
import { connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const onPath = (name) => spawnSync("sh", ["-c", `command -v ${name}`]).status === 0;

export const pulseAvailable = () => ["pulseaudio", "pactl", "parec"].every(onPath);

const canConnect = (socket) =>
  new Promise((resolve) => {
    const client = connect(socket);
    client.once("connect", () => {
      client.destroy();
      resolve(true);
    });
    client.once("error", () => resolve(false));
  });

// Starts the daemon; resolves once its socket answers, within `deadlineMs`.
export async function startPulse(deadlineMs = 10_000) {
  const folder = await mkdtemp(join(tmpdir(), "qv-pulse-"));
  const socket = join(folder, "native");
  const env = {
    ...process.env,
    XDG_RUNTIME_DIR: folder,
    PULSE_RUNTIME_PATH: join(folder, "pulse"),
    PULSE_STATE_PATH: join(folder, "state"),
    HOME: folder,
  };
  const daemon = spawn(
    "pulseaudio",
    [
      "-n",
      "--daemonize=no",
      "--exit-idle-time=-1",
      "--use-pid-file=no",
      "--disable-shm=yes",
      "--log-target=stderr",
      "--log-level=error",
      "-L",
      `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
      "-L",
      "module-null-sink sink_name=qvtest rate=48000 channels=2 format=float32le",
    ],
    { env, stdio: "ignore" },
  );
  const end = Date.now() + deadlineMs;
  while (!(await canConnect(socket))) {
    if (daemon.exitCode !== null || Date.now() > end) throw new Error("the PulseAudio daemon did not start");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  const server = `unix:${socket}`;
  let recorder = null;
  const recording = join(folder, "monitor.raw");
  return {
    server,
    // Records the sink's monitor into `recording` until `stop`.
    async record() {
      const file = await open(recording, "w");
      recorder = spawn(
        "parec",
        [
          `--server=${server}`,
          "-d",
          "qvtest.monitor",
          "--format=s16le",
          "--rate=48000",
          "--channels=1",
          "--raw",
          "--latency-msec=20",
        ],
        { env, stdio: ["ignore", file.fd, "ignore"] },
      );
      await file.close();
    },
    // The loudest sample recorded so far, 0 to 1.
    async peak() {
      const size = (await stat(recording).catch(() => ({ size: 0 }))).size;
      if (size < 2) return 0;
      const file = await open(recording, "r");
      const buffer = Buffer.alloc(size - (size % 2));
      await file.read(buffer, 0, buffer.length, 0);
      await file.close();
      let peak = 0;
      for (let i = 0; i < buffer.length; i += 2) peak = Math.max(peak, Math.abs(buffer.readInt16LE(i)) / 32768);
      return peak;
    },
    async stop() {
      recorder?.kill("SIGTERM");
      daemon.kill("SIGTERM");
      await new Promise((resolve) => (daemon.exitCode !== null ? resolve() : daemon.once("exit", resolve)));
      await rm(folder, { recursive: true, force: true });
    },
  };
}
