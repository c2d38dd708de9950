// The real program under Xvfb with no sound server and no tray host: its main window, the
// command bridge end to end, the navigation rule, two timings (first paint, command round trip)
// and the threads drawing without a GPU leaves out.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { execFileSync } from "node:child_process";
import { existsSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";
import { Session, processStartEpochMs, processTree } from "./webdriver.mjs";

const binary = process.env.VZ_BINARY;
let session;
let programPid;

before(async () => {
  session = await Session.start({ binary });
  programPid = session.programPid();
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
});

after(async () => {
  await session?.quit();
});

// The shown X windows titled `title` (GDK's hidden leader window carries the title too).
function windowsTitled(title) {
  const tree = execFileSync("xwininfo", ["-root", "-tree"], { encoding: "utf8" });
  return tree
    .split("\n")
    .filter((l) => l.includes(`"${title}"`))
    .map((l) => l.trim().split(" ")[0])
    .filter((id) => {
      try {
        return execFileSync("xwininfo", ["-id", id], { encoding: "utf8" }).includes("Map State: IsViewable");
      } catch {
        return false; // gone meanwhile
      }
    });
}

async function waitForWindows(title, count) {
  for (const deadline = Date.now() + 15000; Date.now() < deadline; ) {
    const ids = windowsTitled(title);
    if (ids.length === count) return ids;
    await sleep(50);
  }
  return windowsTitled(title);
}

test("the main window: title, size, centred on the screen", async () => {
  const [id] = windowsTitled("VevoZodid");
  assert.ok(id, "a window titled VevoZodid");
  const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
  const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
  assert.equal(num("Width"), 1024);
  assert.equal(num("Height"), 640);
  assert.equal(num("Absolute upper-left X"), (1920 - 1024) / 2);
  assert.equal(num("Absolute upper-left Y"), (1080 - 640) / 2);
  const hints = execFileSync("xprop", ["-id", id, "WM_NORMAL_HINTS"], { encoding: "utf8" });
  assert.match(hints, /program specified minimum size: 720 by 480/);
  const icon = execFileSync("xprop", ["-id", id, "_NET_WM_ICON"], { encoding: "utf8" });
  assert.match(icon, /Icon \(16 x 16\)/); // the configuration's window image
});

test("cmd_toggle_mini opens, closes and opens anew a borderless mini window above the others", async () => {
  assert.deepEqual(await session.invoke("cmd_toggle_mini"), { ok: true, value: null });
  const [first] = await waitForWindows("VevoZodid Mini", 1);
  assert.ok(first, "the mini window is open");
  const info = execFileSync("xwininfo", ["-id", first], { encoding: "utf8" });
  assert.match(info, /Width: 280\n/);
  assert.match(info, /Height: 96\n/);
  const props = execFileSync("xprop", ["-id", first], { encoding: "utf8" });
  assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_ABOVE/);
  assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_SKIP_TASKBAR/);
  assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0, 0x0, 0x0, 0x0/); // no decorations
  assert.match(props, /program specified minimum size: 280 by 96/);
  assert.match(props, /program specified maximum size: 280 by 96/); // not resizable
  assert.match(props, /Icon \(16 x 16\)/); // no icon of its own: the window image

  assert.deepEqual(await session.invoke("cmd_toggle_mini"), { ok: true, value: null });
  assert.deepEqual(await waitForWindows("VevoZodid Mini", 0), []);

  assert.deepEqual(await session.invoke("cmd_toggle_mini"), { ok: true, value: null });
  const [third] = await waitForWindows("VevoZodid Mini", 1);
  assert.ok(third, `the mini window is open again (${first} before, ${third} now)`);

  // Three quick toggles alternate close, open, close: never two windows.
  const answers = await session.execAsync(
    `const done = arguments[arguments.length - 1];
     const t = () => window.__vevozodid.invoke("cmd_toggle_mini");
     Promise.all([t(), t(), t()]).then(done, (e) => done({ failed: e }));`,
  );
  assert.deepEqual(answers, [null, null, null]);
  assert.deepEqual(await waitForWindows("VevoZodid Mini", 0), []);
  assert.equal(windowsTitled("VevoZodid").length, 1, "the main window stays");
});

test("cmd_app_info answers the build's identity, in field order", async () => {
  // The text is taken in the page: WebDriver's own transport does not keep member order.
  const text = await session.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__vevozodid.invoke("cmd_app_info").then((v) => done(JSON.stringify(v)), (e) => done({ failed: e }));`,
  );
  const webkit = execFileSync("pkg-config", ["--modversion", "webkit2gtk-4.1"], { encoding: "utf8" }).trim();
  const profile = JSON.parse(text).build_profile;
  assert.ok(["release", "debug"].includes(profile));
  assert.equal(
    text,
    `{"app_version":"0.1.0","shell_version":"${webkit}","platform":"linux","arch":"x86_64","build_profile":"${profile}"}`,
  );
  assert.deepEqual(await session.invoke("cmd_auth_required"), { ok: true, value: false });
});

test("an unknown name and a wrongly written name reject with the plain not-found text", async () => {
  for (const name of ["cmd_no_such_command", "cmd_App_info"]) {
    assert.deepEqual(await session.invoke(name), { ok: false, error: `Command ${name} not found`, isError: false });
  }
});

test("a missing argument rejects with the dispatcher's text", async (t) => {
  const answer = await session.invoke("cmd_play_file", {});
  if (answer.error === "Command cmd_play_file not found") return t.skip("cmd_play_file is not in the table yet");
  assert.deepEqual(answer, {
    ok: false,
    error: "invalid args `path` for command `cmd_play_file`: command cmd_play_file missing required key path",
    isError: false,
  });
});

test("shell operations: listening is granted to main, anything else is refused by name", async () => {
  const listened = await session.execAsync(
    `const done = arguments[arguments.length - 1];
     window.__vevozodid.listen("tray:play", () => {}).then((u) => u().then(() => done("ok")), (e) => done(e));`,
  );
  assert.equal(listened, "ok");
  assert.deepEqual(await session.invoke("shell:window|set_title", { title: "x" }), {
    ok: false, error: "Command shell:window|set_title not allowed by ACL", isError: false,
  });
});

test("a navigation to another origin does not happen", async () => {
  let hits = 0;
  const server = createServer((req, res) => {
    hits++;
    res.end("outside");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  try {
    await session.exec(`location.href = arguments[0];`, [`http://127.0.0.1:${server.address().port}/`]);
    await sleep(700);
    assert.equal(hits, 0);
    assert.equal(await session.url(), "vevozodid://localhost/index.html");
  } finally {
    server.close();
  }
});

test("timings: first paint after process start, and the command round trip", async () => {
  const paint = await session.exec(
    `const [p] = performance.getEntriesByName("first-contentful-paint").concat(performance.getEntriesByName("first-paint"));
     return p ? performance.timeOrigin + p.startTime : null;`,
  );
  // The page's clock is coarsened to whole milliseconds, so each of the 200 samples times ten
  // calls made one after another.
  const trips = await session.execAsync(
    `const done = arguments[arguments.length - 1];
     (async () => {
       const samples = [];
       for (let i = 0; i < 200; i++) {
         const t0 = performance.now();
         for (let j = 0; j < 10; j++) await window.__vevozodid.invoke("cmd_app_info");
         samples.push((performance.now() - t0) / 10);
       }
       samples.sort((a, b) => a - b);
       done({ median: (samples[99] + samples[100]) / 2, p95: samples[189] });
     })();`,
  );
  const note = {
    first_paint_ms_after_process_start: paint === null ? null : Math.round(paint - processStartEpochMs(programPid)),
    round_trip_median_ms: Number(trips.median.toFixed(3)),
    round_trip_p95_ms: Number(trips.p95.toFixed(3)),
  };
  console.log(`# timings ${JSON.stringify(note)}`);
  writeFileSync(`${process.env.VZ_E2E_OUT}/timings.json`, JSON.stringify(note, null, 2) + "\n");
  assert.ok(trips.median > 0);
});

test("without a GPU the software rasteriser starts no threads, and nothing the program starts inherits the setting", async (t) => {
  if (existsSync("/dev/dri") && readdirSync("/dev/dri").some((n) => n.startsWith("renderD"))) {
    t.skip("this machine has a render node: the window may draw with it");
    return;
  }
  const threads = readdirSync(`/proc/${programPid}/task`).map((id) =>
    readFileSync(`/proc/${programPid}/task/${id}/comm`, "utf8").trim(),
  );
  assert.deepEqual(threads.filter((name) => name.startsWith("llvmpipe")), []);
  const tree = processTree(programPid);
  assert.ok(tree.length > 1, "the web processes run under the program");
  for (const pid of tree) {
    const environment = readFileSync(`/proc/${pid}/environ`, "utf8").split("\0");
    assert.deepEqual(environment.filter((entry) => entry.startsWith("LP_NUM_THREADS=")), [], `process ${pid}`);
  }
});

test("a screenshot of the page", async () => {
  const png = await session.screenshot();
  assert.equal(png.subarray(1, 4).toString(), "PNG");
  writeFileSync(`${process.env.VZ_E2E_OUT}/main-window.png`, png);
});

test("a resized main window opens at its size after a restart, centred", async () => {
  await session.cmd("POST", "/window/rect", { width: 900, height: 600 });
  const geometry = async () => {
    const [id] = windowsTitled("VevoZodid");
    const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    return { w: num("Width"), h: num("Height"), x: num("Absolute upper-left X"), y: num("Absolute upper-left Y") };
  };
  for (let i = 0; i < 50 && (await geometry()).w !== 900; i++) await sleep(50);
  assert.equal((await geometry()).w, 900);
  await session.quit();
  const file = `${process.env.XDG_CONFIG_HOME}/com.daskora.vevozodid.desktop/.window-state.json`;
  const saved = JSON.parse(readFileSync(file, "utf8"));
  assert.deepEqual([saved.main.width, saved.main.height], [900, 600]);

  session = await Session.start({ binary });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  assert.deepEqual(await geometry(), { w: 900, h: 600, x: (1920 - 900) / 2, y: (1080 - 600) / 2 });
});

test("a saved window larger than the screen opens no larger than the screen", async () => {
  const windowGeometry = () => {
    const [id] = windowsTitled("VevoZodid");
    const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
    const num = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(info)[1]);
    return { w: num("Width"), h: num("Height") };
  };
  await session.quit();
  const file = `${process.env.XDG_CONFIG_HOME}/com.daskora.vevozodid.desktop/.window-state.json`;
  const saved = JSON.parse(readFileSync(file, "utf8"));
  saved.main = { ...saved.main, width: 1000000, height: 1000000, x: 0, y: 0 };
  writeFileSync(file, JSON.stringify(saved));

  session = await Session.start({ binary });
  await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  const { w, h } = windowGeometry();
  assert.ok(w <= 1920 && h <= 1080, `opened at ${w}x${h}`);
  assert.ok(w >= 1024, `opened at ${w}x${h}`);  // the screen's size, not some small default
});

test("the mini window's saved size is the size it has, after two toggles and after a restart", async () => {
  const file = `${process.env.XDG_CONFIG_HOME}/com.daskora.vevozodid.desktop/.window-state.json`;
  const savedMini = () => {
    const { width, height } = JSON.parse(readFileSync(file, "utf8")).mini ?? {};
    return [width, height];
  };
  const shownSize = (id) => {
    const info = execFileSync("xwininfo", ["-id", id], { encoding: "utf8" });
    return [Number(/Width:\s+(\d+)/.exec(info)[1]), Number(/Height:\s+(\d+)/.exec(info)[1])];
  };
  for (const start of ["this start", "after a restart"]) {
    for (let round = 0; round < 2; round++) {
      assert.deepEqual(await session.invoke("cmd_toggle_mini"), { ok: true, value: null });
      const [id] = await waitForWindows("VevoZodid Mini", 1);
      assert.ok(id, `${start}: the mini window is open`);
      assert.deepEqual(shownSize(id), [280, 96], `${start}: the mini window's size`);
      assert.deepEqual(await session.invoke("cmd_toggle_mini"), { ok: true, value: null });
      assert.deepEqual(await waitForWindows("VevoZodid Mini", 0), []);
      assert.deepEqual(savedMini(), [280, 96], `${start}, toggle ${round + 1}: the saved size`);
    }
    await session.quit();
    assert.deepEqual(savedMini(), [280, 96], `${start}: the size saved on the way out`);
    session = await Session.start({ binary });
    await session.waitFor(`return document.readyState === "complete" && !!window.__vevozodid;`);
  }
});
