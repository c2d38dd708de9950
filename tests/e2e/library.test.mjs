// The catalogue views in the real window against a fake streaming service on loopback: the raw
// sign-in errors before pairing, the grid and Radio after a pairing, a radio stream heard in the
// null sink, next through a fresh address, and an expired session. Every text of the four views, in
// their empty, error and filled states, reads at 4.5:1 in both themes. Screenshots in both themes.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { answer, startFakeService } from "./fake-service.mjs";
import { NullSink, until } from "./pulse.mjs";
import { startConfigured } from "./webdriver.mjs";
import { CONTRAST_WALK, coloursSettled } from "./contrast.mjs";

const tmp = process.env.VZ_E2E_TMP;
const out = process.env.VZ_E2E_OUT;
const token = "eyJhbGciOiJIUzI1NiJ9.library.sig";
let expired = false;
let service;
let session;
let sink;

const tone = `${tmp}/tone.wav`;
const cover = `${tmp}/cover.png`;

function tracks(origin) {
  const row = (id, title, artist, album, seconds, artwork) => ({
    track_id: id, title, artist, album, duration_seconds: seconds, stream_url: `${origin}/audio/${id}.wav`, artwork_url: artwork, age_rating: "E",
  });
  return [
    row("t1", "Harbour Lights", "Ada Brisk", "Field Notes", 8, "/art/t1.png"),
    row("t2", "Low Meadow", "Ada Brisk", "Field Notes", 8, `${origin}/art/t2.png`),
    row("t3", "Paper Kites", "Corvin Vale", "Loose Ends", 8, null),
  ];
}

before(async () => {
  execFileSync("sox", ["-n", "-r", "44100", "-b", "16", "-c", "2", tone, "synth", "8", "sine", "440", "vol", "0.5"]);
  execFileSync("ffmpeg", ["-v", "error", "-y", "-f", "lavfi", "-i", "gradients=s=240x240:c0=0x2b6cb0:c1=0xf6ad55:seed=7", "-frames:v", "1", cover]);
  const wav = readFileSync(tone);
  const png = readFileSync(cover);
  service = await startFakeService((req, res) => {
    const path = req.url.split("?")[0];
    if (req.method === "POST" && path === "/api/desktop/pair") return answer(res, 200, { data: { code: "LIBR4RY1", expiresAt: "2030-01-01T00:00:00Z" } });
    if (path === "/api/desktop/pair/LIBR4RY1")
      return answer(res, 200, { data: { status: "paired", jwt: token, user_id: "user-1", expires_at: 4102444800 } });
    if (path.startsWith("/audio/")) {
      res.writeHead(200, { "content-type": "audio/wav", "content-length": wav.length });
      return res.end(wav);
    }
    if (path.startsWith("/art/")) {
      res.writeHead(200, { "content-type": "image/png", "content-length": png.length });
      return res.end(png);
    }
    if (expired || req.headers.authorization !== `Bearer ${token}`) return answer(res, 401, {});
    if (path === "/api/desktop/radio") return answer(res, 200, { data: tracks(service.origin) });
    const stream = /^\/api\/desktop\/stream\/(\w+)$/.exec(path);
    if (stream) return answer(res, 200, { data: { url: `${service.origin}/audio/${stream[1]}.wav?fresh=1` } });
  });
  sink = await NullSink.start(`${tmp}/pulse-library`);
  session = await startConfigured("library", { service_origin: service.origin });
});

after(async () => {
  await session?.quit();
  sink?.stop();
  service?.close();
});

const show = (view) => session.exec(`document.querySelector('.rail__item[data-view="${view}"]').click();`);
const clickFirst = (selector) =>
  session.waitFor(`const e = document.querySelector(${JSON.stringify(selector)}); if (!e || e.disabled) return false; e.click(); return true;`);
const redBox = (text) =>
  session.waitFor(`return [...document.querySelectorAll(".error-box")].some((b) => b.textContent === ${JSON.stringify(text)});`);
// Taken once the view (and a dialog) has faded in.
async function shot(name) {
  await session.waitFor(
    `const views = document.querySelectorAll(".layout__view");
     return views.length === 1 && [...views, ...document.querySelectorAll(".modal-layer, .modal-card")]
       .every((e) => getComputedStyle(e).opacity === "1");`,
  );
  writeFileSync(`${out}/${name}.png`, await session.screenshot());
}
const requested = (path) => service.seen.filter((r) => r.url.split("?")[0] === path);

// The texts of the view on screen, walked in both themes (the stored theme comes back after). The
// catalogue's placeholder note, a graphic, is held to 3:1 on the light cover, where it is dark; on
// the dark one it is the faint quarter-white mark the design asks for. What fails is gathered.
let unreadable = [];
async function readable(where) {
  await session.waitFor(`const views = document.querySelectorAll(".layout__view");
                         return views.length === 1 && getComputedStyle(views[0]).opacity === "1";`);
  const stored = await session.exec(`return document.documentElement.dataset.theme;`);
  for (const theme of ["dark", "light"]) {
    await session.exec(`document.documentElement.dataset.theme = arguments[0];`, [theme]);
    await coloursSettled(session);
    const graphics = theme === "light" ? { selector: ".catalogue-card__note", least: 3 } : null;
    const found = await session.exec(CONTRAST_WALK, [".layout__view", 4.5, graphics]);
    assert.ok(found.checked > 0, `${where}: no text found`);
    unreadable.push(...found.offenders.map((o) => ({ where, theme, ...o })));
  }
  await session.exec(`document.documentElement.dataset.theme = arguments[0];`, [stored]);
  await coloursSettled(session);
}
function allReadable() {
  const found = unreadable;
  unreadable = [];
  assert.deepEqual(found, []);
}

// A reloaded page takes up the session the page before kept, the demo paused in the bar, as the
// back end still has it (it opens nothing, so no view it shows is replaced).
async function reload() {
  await session.exec(`window.__old = true; setTimeout(() => location.reload(), 0);`);
  await session.waitFor(`return !window.__old && document.readyState === "complete" && !!document.querySelector(".rail__item");`);
  await session.waitFor(`return !!document.querySelector(".player-bar__title")?.innerText &&
                                document.querySelector(".play-button")?.getAttribute("aria-label") === "Play";`);
}

test("before any session Library and Radio show AUTH_REQUIRED and nothing is sent", async () => {
  await show("radio");
  await redBox("AUTH_REQUIRED");
  await shot("library-radio-signed-out");
  await readable("radio signed out");
  await show("library");
  await redBox("AUTH_REQUIRED");
  await session.waitFor(`return document.body.textContent.includes("The catalogue is empty right now.");`);
  await shot("library-grid-signed-out");
  await readable("library signed out");
  assert.deepEqual(service.seen, []);
  assert.equal(await session.exec(`return document.querySelector(".pairing") === null;`), true);
  // Nothing saved yet.
  await show("liked");
  await session.waitFor(`return !!document.querySelector(".list-hint");`);
  await readable("liked empty");
  await show("playlists");
  await session.waitFor(`return !!document.querySelector(".list-hint");`);
  await readable("playlists empty");
  allReadable();
});

test("after pairing the grid shows the catalogue; Radio plays a stream that is heard, next asks a fresh address", async () => {
  assert.equal((await session.invoke("cmd_start_pair")).value.code, "LIBR4RY1");
  assert.equal((await session.invoke("cmd_authenticate", { pairingCode: "LIBR4RY1" })).value.status, "paired");
  await session.exec(`localStorage.setItem("vevozodid.theme", "dark");`);
  await reload();
  assert.equal(await session.exec(`return document.documentElement.dataset.theme;`), "dark");
  await show("library");
  await session.waitFor(`return document.querySelectorAll(".catalogue-card").length === 3;`);
  const sources = await session.exec(`return [...document.querySelectorAll(".catalogue-card")].map((c) => c.querySelector("img")?.getAttribute("src") ?? null);`);
  // The back end answers a relative path completed on the origin it uses, and the page's policy
  // lets the window draw covers from there.
  assert.deepEqual(sources, [`${service.origin}/art/t1.png`, `${service.origin}/art/t2.png`, null]);
  await session.waitFor(`return [...document.querySelectorAll(".catalogue-card img")].every((i) => i.complete && i.naturalWidth > 0);`);
  assert.ok(requested("/art/t1.png").length > 0 && requested("/art/t2.png").length > 0);
  await shot("library-grid-dark");
  await readable("library grid");
  await session.type(`//input[contains(@class, "filter__input")]`, "no such song");
  await session.waitFor(`return !document.querySelector(".catalogue-card") && !!document.querySelector(".list-hint");`);
  await readable("library without matches");
  await session.type(`//input[contains(@class, "filter__input")]`, "\uE003");

  await show("radio");
  await session.waitFor(`return document.querySelectorAll(".radio-row").length === 3;`);
  const startFrame = sink.frames();
  await clickFirst(".radio-start");
  await until(() => requested("/audio/t1.wav").length > 0, "the listing's address is fetched");
  await until(() => sink.windows(startFrame).some((v) => v > 0.2), "the radio stream is heard");
  await session.waitFor(`return document.querySelector(".radio-row--current")?.textContent.includes("Harbour Lights");`);
  await shot("library-radio-dark");
  await readable("radio playing");

  await clickFirst(".player-bar [aria-label='Next track']");
  await until(() => requested("/api/desktop/stream/t2").length === 1, "next asks for a fresh address");
  await until(() => service.seen.some((r) => r.url === "/audio/t2.wav?fresh=1"), "the fresh address is played");
  assert.equal(requested("/audio/t2.wav").length, 1);
  await session.waitFor(`return document.querySelector(".radio-row--current")?.textContent.includes("Low Meadow");`);
  await clickFirst(`.player-bar .play-button[aria-label=Pause]`);
  await session.waitFor(`return document.querySelector(".player-bar .play-button")?.getAttribute("aria-label") === "Play";`);

  // The playing track liked and put into a new playlist through the dialog.
  await clickFirst(`.player-bar [aria-label=Like][aria-pressed=false]`);
  await show("nowplaying");
  await clickFirst(".np__buttons .np-button:last-child");
  await session.type(`//input[contains(@class, "pl-dialog__name")]`, "Evening walk\uE007");
  await session.waitFor(`return document.querySelector(".pl-dialog__item--last")?.textContent.includes("Evening walk");`);
  await shot("library-playlist-dialog-dark");
  await clickFirst(".pl-dialog__done");
  await savedLists("dark", { walk: true });
  allReadable();
});

// Liked and Playlists with the track saved above, and the playlist's own page.
async function savedLists(theme, { walk = false } = {}) {
  await show("liked");
  await session.waitFor(`return [...document.querySelectorAll(".saved-row")].some((r) => r.textContent.includes("Low Meadow"));`);
  await shot(`library-liked-${theme}`);
  if (walk) await readable("liked list");
  await show("playlists");
  await session.waitFor(`return !!document.querySelector(".playlists-row");`);
  if (walk) await readable("playlists list");
  await clickFirst(".playlists-row .saved-row__title");
  await session.waitFor(`return document.querySelector(".playlist-detail__name")?.textContent === "Evening walk" &&
                                 document.querySelector(".playlist-row")?.textContent.includes("Low Meadow");`);
  await shot(`library-playlist-${theme}`);
  if (walk) await readable("playlist page");
}

test("a 401 from the service shows AUTH_EXPIRED; the views in the light theme", async () => {
  await show("radio");
  await session.waitFor(`return document.querySelectorAll(".radio-row").length === 3;`);
  expired = true;
  await clickFirst(".radio-shuffle");
  await redBox("AUTH_EXPIRED");
  assert.equal(await session.exec(`return document.querySelectorAll(".radio-row").length;`), 3);
  await shot("library-radio-expired");
  await readable("radio expired");
  expired = false;
  await session.exec(`localStorage.setItem("vevozodid.theme", "light");`);
  await reload();
  assert.equal(await session.exec(`return document.documentElement.dataset.theme;`), "light");
  await show("radio");
  await session.waitFor(`return document.querySelectorAll(".radio-row").length === 3;`);
  await shot("library-radio-light");
  await show("library");
  await session.waitFor(`return document.querySelectorAll(".catalogue-card").length === 3;`);
  await shot("library-grid-light");
  await savedLists("light");
  allReadable();
});
