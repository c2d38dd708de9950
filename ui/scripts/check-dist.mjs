// Checks the front end's build output before the program embeds it: exactly the two pages, one
// entry script per page, one shared chunk with the one stylesheet, and one chunk loaded on demand;
// no inline script or style, no eighth file, and every reference resolves to a built file.
// Usage: node scripts/check-dist.mjs DIST_DIR
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, sep } from "node:path";

const dist = process.argv[2];
if (!dist) fail(["usage: check-dist.mjs DIST_DIR"]);

function fail(problems) {
  for (const p of problems) console.error(`check-dist: ${p}`);
  process.exit(1);
}

function walk(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? walk(path) : [relative(dist, path).split(sep).join("/")];
  });
}

const files = walk(dist).sort();
const problems = [];
const read = (f) => readFileSync(join(dist, f), "utf8");
const exists = new Set(files);

const pages = ["index.html", "mini.html"];
const scripts = files.filter((f) => /^assets\/[^/]+\.js$/.test(f));
const styles = files.filter((f) => /^assets\/[^/]+\.css$/.test(f));
for (const f of files) {
  if (!pages.includes(f) && !scripts.includes(f) && !styles.includes(f)) problems.push(`stray file ${f}`);
}
for (const p of pages) if (!exists.has(p)) problems.push(`missing page ${p}`);
if (files.length !== 7) problems.push(`expected 7 files, found ${files.length}: ${files.join(", ")}`);
if (scripts.length !== 4) problems.push(`expected 4 scripts, found ${scripts.length}`);
if (styles.length !== 1) problems.push(`expected 1 stylesheet, found ${styles.length}`);

// Every absolute reference in a page must name a built file.
function pageRefs(page, html) {
  if (/<style[\s>]/i.test(html)) problems.push(`${page}: inline <style> element`);
  if (/\sstyle\s*=/i.test(html)) problems.push(`${page}: inline style attribute`);
  if (/\son[a-z]+\s*=/i.test(html)) problems.push(`${page}: inline event handler`);
  for (const m of html.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)) {
    if (!/\ssrc\s*=/.test(m[1]) || m[2].trim() !== "") problems.push(`${page}: inline <script>`);
  }
  const refs = { module: [], preload: [], stylesheet: [] };
  for (const m of html.matchAll(/<script\b[^>]*\ssrc="([^"]+)"[^>]*>/gi)) {
    if (!/type="module"/.test(m[0])) problems.push(`${page}: classic script ${m[1]}`);
    refs.module.push(m[1]);
  }
  for (const m of html.matchAll(/<link\b[^>]*>/gi)) {
    const href = /\shref="([^"]+)"/.exec(m[0])?.[1];
    const rel = /\srel="([^"]+)"/.exec(m[0])?.[1];
    if (!href) continue;
    if (rel === "modulepreload") refs.preload.push(href);
    else if (rel === "stylesheet") refs.stylesheet.push(href);
    else problems.push(`${page}: unexpected link rel="${rel}" to ${href}`);
  }
  for (const list of Object.values(refs)) {
    for (const href of list) {
      if (!href.startsWith("/") || !exists.has(href.slice(1))) problems.push(`${page}: unresolved reference ${href}`);
    }
  }
  if (refs.module.length !== 1) problems.push(`${page}: expected one module script, found ${refs.module.length}`);
  if (refs.stylesheet.length !== 1) problems.push(`${page}: expected one stylesheet, found ${refs.stylesheet.length}`);
  return refs;
}

// Static imports, dynamic imports and preload lists inside a script.
function scriptRefs(script, js) {
  const stat = new Set();
  const dyn = new Set();
  const resolveRef = (target) => {
    if (target.startsWith("./")) return `assets/${target.slice(2)}`;
    if (target.startsWith("/")) return target.slice(1);
    return target;
  };
  for (const m of js.matchAll(/(?:^|[;}\s])(?:import|export)\s*(?:[\w*{}\s,$]+from\s*)?["'`]([^"'`]+)["'`]/g)) stat.add(resolveRef(m[1]));
  for (const m of js.matchAll(/\bimport\(\s*["'`]([^"'`]+)["'`]\s*\)/g)) dyn.add(resolveRef(m[1]));
  for (const m of js.matchAll(/["'`](?:\.\/|\/)?(assets\/[\w.@-]+\.(?:js|css))["'`]/g)) stat.add(m[1]);
  for (const m of js.matchAll(/["'`]\.\/([\w.@-]+\.(?:js|css))["'`]/g)) {
    const ref = `assets/${m[1]}`;
    if (!dyn.has(ref)) stat.add(ref);
  }
  for (const ref of [...stat, ...dyn]) {
    if (!exists.has(ref)) problems.push(`${script}: unresolved reference ${ref}`);
  }
  return { stat, dyn };
}

const pageInfo = {};
for (const p of pages.filter((p) => exists.has(p))) pageInfo[p] = pageRefs(p, read(p));
const css = styles[0];
if (css && /url\(/.test(read(css).replace(/url\(\s*["']?data:[^)]*\)/g, ""))) {
  problems.push(`${css}: refers to another file through url()`);
}

const entries = Object.values(pageInfo).map((r) => r.module[0]?.slice(1));
const lazy = new Set();
const imported = new Set();
for (const s of scripts) {
  const { stat, dyn } = scriptRefs(s, read(s));
  for (const d of dyn) lazy.add(d);
  for (const i of stat) imported.add(i);
}
if (new Set(entries).size !== 2) problems.push("the two pages must load different entry scripts");
const shared = scripts.filter((s) => !entries.includes(s) && !lazy.has(s));
if (shared.length !== 1) problems.push(`expected one shared chunk, found ${shared.join(", ") || "none"}`);
if (lazy.size !== 1) problems.push(`expected one chunk loaded on demand, found ${[...lazy].join(", ") || "none"}`);
for (const [page, refs] of Object.entries(pageInfo)) {
  if (shared[0] && !(refs.preload.length === 1 && refs.preload[0] === `/${shared[0]}`)) {
    problems.push(`${page}: expected one module preload of /${shared[0]}`);
  }
}

if (problems.length) fail(problems);
console.log(`check-dist: ${files.length} files ok (${files.join(", ")})`);
