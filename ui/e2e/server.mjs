// Serves the built pages on 127.0.0.1 the way the program's shell answers them from its asset
// table: the key as asked, then with ".html", then with "/index.html", then "/index.html"; HTML
// goes out with a content security policy that allows no inline script or style.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { join, normalize } from "node:path";

const TYPES = { ".html": "text/html; charset=utf-8", ".js": "text/javascript", ".css": "text/css" };

export const PAGE_POLICY =
  "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob: https:; font-src 'self' data:";

function keyOf(urlPath) {
  let path = decodeURIComponent(urlPath.split("?")[0]);
  if (path.endsWith("/")) path = path.slice(0, -1);
  const segments = path.split(/[/\\]/).filter((s) => s !== "" && s !== ".");
  return "/" + segments.join("/");
}

export async function startServer(distDir) {
  const read = async (key) => {
    if (key.split("/").includes("..")) return null;
    try {
      return await readFile(join(distDir, normalize(key)));
    } catch {
      return null;
    }
  };
  const server = createServer(async (req, res) => {
    const key = keyOf(req.url ?? "/");
    for (const candidate of [key, `${key}.html`, `${key}/index.html`, "/index.html"]) {
      const body = await read(candidate);
      if (body === null) continue;
      const ext = candidate.slice(candidate.lastIndexOf("."));
      const headers = { "content-type": TYPES[ext] ?? "application/octet-stream", "cache-control": "no-store" };
      if (ext === ".html") headers["content-security-policy"] = PAGE_POLICY;
      res.writeHead(200, headers);
      res.end(body);
      return;
    }
    res.writeHead(404).end();
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  }) };
}
