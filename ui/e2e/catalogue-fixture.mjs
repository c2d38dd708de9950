// A small streaming catalogue for the browser suites, with covers answered by the test instead of
// the network: covers on the service's origin (the back end answers relative artwork paths
// completed on it) and on an outside image host. `serveCovers` records every cover address the
// page asked for.
export const SERVICE = "https://catalogue.example.test";
export const IMAGE_HOST = "https://img.example.test";
export const APP_INFO = {
  value: { app_version: "0.1.0", shell_version: "2.50.6", platform: "linux", arch: "x86_64", build_profile: "release" },
};

const record = (track_id, title, artist, album, duration_seconds, artwork_url) => ({
  track_id, title, artist, album, duration_seconds, stream_url: `https://cdn.example.test/${track_id}.mp3`, artwork_url, age_rating: "E",
});

export const CATALOGUE = [
  record("cat-1", "Rock Steady", "Harbour Lights", "Salt Year", 214, `${SERVICE}/art/cat-1.svg`),
  record("cat-2", "Northbound", "Mira Soto", "Soft Rock Hits", 241, `${IMAGE_HOST}/cat-2.svg`),
  record("cat-3", "Paper Moons", "The Rockets", "Open Roads", 0, null),
  record("cat-4", "Lantern", "Harbour Lights", "Salt Year", 187, ""),
  record("cat-5", "Night Swim", "Quiet Hours", "Blue", 305, `${SERVICE}/art/cat-5.svg`),
];

const HUES = ["#2f6f8f", "#8f4f2f", "#5b2f8f", "#2f8f5b", "#8f2f5b"];
const cover = (i) =>
  `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="300"><defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">` +
  `<stop offset="0" stop-color="${HUES[i % HUES.length]}"/><stop offset="1" stop-color="#f4d27a"/></linearGradient></defs>` +
  `<rect width="300" height="300" fill="url(#g)"/><circle cx="200" cy="100" r="70" fill="#fff6d8" opacity="0.5"/></svg>`;

export async function serveCovers(page) {
  const asked = [];
  for (const host of [SERVICE, IMAGE_HOST]) {
    await page.route(`${host}/**`, (route) => {
      asked.push(route.request().url());
      const i = Number(/(\d+)\.svg$/.exec(route.request().url())?.[1] ?? 0);
      return route.fulfill({ status: 200, contentType: "image/svg+xml", body: cover(i) });
    });
  }
  return asked;
}
