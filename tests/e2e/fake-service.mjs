// A fake streaming service on loopback that records every request. `routes` answers by method and
// path; anything it leaves unanswered gets a 404. `answer` writes a JSON reply.
import { createServer } from "node:http";

export function answer(res, status, body) {
  res.writeHead(status, { "content-type": "application/json" });
  res.end(JSON.stringify(body));
}

export async function startFakeService(routes) {
  const seen = [];
  const server = createServer((req, res) => {
    seen.push({ method: req.method, url: req.url, auth: req.headers.authorization ?? null, agent: req.headers["user-agent"] });
    routes(req, res);
    if (!res.headersSent) answer(res, 404, {});
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return { seen, origin, close: () => server.close() };
}
