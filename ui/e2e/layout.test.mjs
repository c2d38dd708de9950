// The language switch and screenshots of the layout in both themes.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { after, before, test } from "node:test";
import { fileURLToPath } from "node:url";
import { holdsStill, launch, openPage, shotPath } from "./harness.mjs";

const LOCALES = join(dirname(fileURLToPath(import.meta.url)), "../src/i18n/locales");

/**
 * A translation table read from its source: the other languages' JSON, or English's module with
 * one `"key": "text",` entry per line.
 */
function table(code) {
  if (code !== "en") return JSON.parse(readFileSync(join(LOCALES, `${code}.json`), "utf8"));
  const entries = {};
  for (const line of readFileSync(join(LOCALES, "en.ts"), "utf8").split("\n")) {
    const m = /^\s*"([^"]+)": ("(?:[^"\\]|\\.)*"),?$/.exec(line);
    if (m) entries[m[1]] = JSON.parse(m[2]);
  }
  return entries;
}

/** Every text a person sees: text nodes of rendered elements, placeholders and tooltips. */
function visibleTexts(page) {
  return page.evaluate(() => {
    const out = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const el = node.parentElement;
      if (!el || el.closest("option:not(:checked)") || !el.getClientRects().length) continue;
      const text = node.textContent.trim();
      if (text) out.push(text);
    }
    for (const el of document.querySelectorAll("[placeholder], [title]")) {
      if (el.getAttribute("placeholder")) out.push(el.getAttribute("placeholder"));
      if (el.getAttribute("title")) out.push(el.getAttribute("title"));
    }
    return out;
  });
}

let env;
before(async () => (env = await launch()));
after(async () => env?.close());

const en = table("en");
// Texts the layout shows untranslated by design (the gear's tooltip, the search placeholder).
const FIXED = new Set(["Settings", "Search library, artists, tracks…", "Beta — not the final release. Testnet only."]);

test("switching the language redraws every visible text at once and survives a reload", async () => {
  const p = await openPage(env);
  const screens = [
    async () => {
      await p.page.locator("button[title=Settings]").click();
      await p.page.locator(".settings .mek").waitFor();
    },
    async () => {
      await p.page.locator("button[data-workspace=wallet]").click();
      await p.page.locator(".rail__item[data-view=send]").waitFor();
    },
  ];
  const englishSeen = [];
  for (const show of screens) {
    await show();
    englishSeen.push((await visibleTexts(p.page)).filter((t) => Object.values(en).includes(t) && !FIXED.has(t)).length);
    await p.page.locator("button[data-workspace=player]").click();
  }
  assert.ok(englishSeen[0] > 50 && englishSeen[1] >= 10, `only ${englishSeen} translated texts on screen`);

  for (const code of ["ko", "ja", "zh", "es", "fr", "de", "it"]) {
    const other = table(code);
    const same = new Set(Object.values(other));
    // English texts that this language words differently (and that it does not use elsewhere).
    const mustChange = new Set(Object.keys(en).filter((k) => other[k] !== en[k] && !same.has(en[k])).map((k) => en[k]));
    await p.page.locator("button[title=Settings]").click();
    await p.page.locator(".settings__select").selectOption(code);
    for (const [i, show] of screens.entries()) {
      await show();
      const texts = (await visibleTexts(p.page)).filter((t) => !FIXED.has(t));
      const left = texts.filter((t) => mustChange.has(t));
      assert.deepEqual(left, [], `${code}: still English`);
      assert.ok(texts.filter((t) => same.has(t)).length >= englishSeen[i] * 0.9, `${code}: few texts of the table`);
      await p.page.locator("button[data-workspace=player]").click();
    }
  }

  await p.page.locator("button[title=Settings]").click();
  await p.page.locator(".settings__select").selectOption("de");
  await p.page.reload();
  await p.page.locator(".rail__item[data-view=nowplaying]").getByText("Läuft gerade").waitFor({ state: "attached" });
  assert.equal(await p.page.evaluate(() => localStorage.getItem("vevozodid.lang")), "de");
  assert.deepEqual(p.problems, []);
  await p.close();
});

test("screenshots of the layout in the dark and light themes, and the mini page", async () => {
  for (const theme of ["dark", "light"]) {
    const p = await openPage(env, "/index.html", { storage: { "vevozodid.theme": theme } });
    assert.equal(await p.page.evaluate(() => document.documentElement.dataset.theme), theme);
    // The bars stay dark in both themes; the page follows the tokens.
    const colours = await p.page.evaluate(() => ({
      body: getComputedStyle(document.body).backgroundColor,
      titlebar: getComputedStyle(document.querySelector(".titlebar")).backgroundColor,
      player: getComputedStyle(document.querySelector(".player-bar")).backgroundColor,
    }));
    assert.equal(colours.body, theme === "dark" ? "rgb(10, 10, 12)" : "rgb(247, 247, 248)");
    assert.equal(colours.titlebar, "rgba(10, 10, 12, 0.85)");
    assert.equal(colours.player, "rgba(10, 10, 12, 0.85)");
    await holdsStill(p);
    await p.page.screenshot({ path: shotPath(`layout-${theme}`) });
    await p.page.locator(".rail__item[data-view=files]").hover();
    await holdsStill(p);
    await p.page.screenshot({ path: shotPath(`rail-expanded-${theme}`) });
    await p.page.locator("button[title=Settings]").click();
    await holdsStill(p);
    await p.page.screenshot({ path: shotPath(`settings-${theme}`) });
    await p.drag("enter");
    await p.page.getByText("Drop to play").waitFor();
    await p.page.screenshot({ path: shotPath(`drop-${theme}`) });
    assert.deepEqual(p.problems, []);
    await p.close();
  }
  const mini = await openPage(env, "/mini.html", { viewport: { width: 280, height: 96 } });
  await mini.page.getByText("Nothing playing").waitFor();
  await mini.page.locator("[aria-label=Play]").click();
  await mini.page.locator("[aria-label=Pause]").waitFor();
  assert.deepEqual(await mini.names(), []);
  await mini.page.screenshot({ path: shotPath("mini") });
  assert.deepEqual(mini.problems, []);
  await mini.close();
});
