// Times the map page in headless Chromium on a generated map: N authors in K
// clusters with L links (by default 1 000 authors, 400 000 links), filled
// into the built template as `bibcouple map` fills it.
//
//   node bench/map-page/run.mjs BUILD_DIR [--authors N] [--links L] [--clusters K]
//
// Prints the page's size and, from the page's own performance marks, the
// time from the start of navigation until the data is read and until the
// first frame is drawn; then the time to focus on an author (with the
// default links and with all), to draw all links (the slider at its left
// end) and to go back to the default. Headless Chromium draws with
// SwiftShader, on the CPU: a frame of hundreds of thousands of links takes
// it far longer than a graphics card.
import { readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { drawn, fillTemplate, launchChromium, openPage, writeArtifact } from "../../tests/mappage/browser.mjs";

const args = process.argv.slice(2);
const build = resolve(args[0] || "build");
const option = (name, fallback) => {
  const k = args.indexOf("--" + name);
  return k >= 0 ? Number(args[k + 1]) : fallback;
};
const n = option("authors", 1000);
const wanted = Math.min(option("links", 400000), (n * (n - 1)) / 2);
const k = option("clusters", 12);

// A deterministic stream (mulberry32).
let seed = 12345;
const random = () => {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
};
const gauss = () => Math.sqrt(-2 * Math.log(1 - random())) * Math.cos(2 * Math.PI * random());

const items = [];
for (let i = 0; i < n; i++) {
  const c = i % k;
  const angle = (2 * Math.PI * c) / k;
  items.push({
    id: i + 1,
    label: "AUTHOR" + String(i + 1).padStart(4, "0") + " " + String.fromCharCode(65 + (i % 26)),
    x: Number((3 * Math.cos(angle) + gauss() * 0.8).toFixed(4)),
    y: Number((3 * Math.sin(angle) + gauss() * 0.8).toFixed(4)),
    cluster: c + 1,
    weights: { Citations: Math.floor(1 + 500 * random() ** 4), Records: Math.floor(1 + 10 * random() ** 3) },
    scores: { "Avg. pub. year": Number((2000 + 24 * random()).toFixed(1)) },
  });
}
// Every pair has the same chance to be linked; links inside a cluster are
// stronger.
const links = [];
const p = wanted / ((n * (n - 1)) / 2);
for (let a = 0; a < n && links.length < wanted; a++) {
  for (let b = a + 1; b < n && links.length < wanted; b++) {
    if (random() >= p) continue;
    const inside = a % k === b % k;
    links.push({ source_id: a + 1, target_id: b + 1, strength: Number(((inside ? 0.3 : 0.02) + (inside ? 0.6 : 0.2) * random() ** 2).toFixed(6)) });
  }
}
const data = {
  title: "Generated map: " + n + " authors, " + links.length + " links",
  settings: [["Authors", String(n)], ["Links", String(links.length)]],
  cluster_colors: ["#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf", "#aec7e8", "#ffbb78"],
  map: { network: { items, links, clusters: Array.from({ length: k }, (_, c) => ({ cluster: c + 1, label: "Cluster " + (c + 1) })) } },
};
const template = readFileSync(join(build, "map", "page", "map_page_template.html"), "utf8");
const html = fillTemplate(template, data);
const file = writeArtifact("bench-map.html", html);
console.log(`page: ${n} authors, ${links.length} links, ${(Buffer.byteLength(html) / 1e6).toFixed(1)} MB (template ${(Buffer.byteLength(template) / 1e3).toFixed(0)} kB)`);

const browser = await launchChromium();
try {
  const { page, problems } = await openPage(browser, file);
  await drawn(page);
  const marks = await page.evaluate(() => Object.fromEntries(performance.getEntriesByType("mark").map((m) => [m.name, m.startTime])));
  console.log(`data read: ${marks["map:data-read"].toFixed(0)} ms, first frame: ${marks["map:first-frame"].toFixed(0)} ms after the start of navigation`);
  const timed = async (what, action) => {
    const ms = await page.evaluate(action);
    console.log(`${what}: ${ms.toFixed(0)} ms`);
  };
  const slide = (value) => `(async () => {
    const s = document.getElementById("min-strength");
    const t0 = performance.now();
    s.value = "${value}";
    s.dispatchEvent(new Event("input"));
    await window.bibcoupleMap.whenDrawn();
    return performance.now() - t0;
  })()`;
  const initial = await page.evaluate(() => document.getElementById("min-strength").value);
  // Focus on the author with the most links (AUTHOR0001 is linked to as many
  // as any): the time the page's script takes, and until the frame is drawn.
  const focus = `(async () => {
    const search = document.getElementById("search");
    const t0 = performance.now();
    search.value = "AUTHOR0001 ";
    search.dispatchEvent(new Event("input"));
    search.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter" }));
    const script = performance.now() - t0;
    await window.bibcoupleMap.whenDrawn();
    const all = performance.now() - t0;
    search.value = "";
    search.dispatchEvent(new Event("input"));
    document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    await window.bibcoupleMap.whenDrawn();
    return [script, all];
  })()`;
  const timedFocus = async (what) => {
    const [script, all] = await page.evaluate(focus);
    console.log(`${what}: script ${script.toFixed(0)} ms, drawn after ${all.toFixed(0)} ms`);
  };
  console.log("default: " + (await page.evaluate(() => document.getElementById("min-strength-value").textContent)));
  await timedFocus("focus, default links");
  await timed("all links drawn (slider at 0)", slide(0));
  await timedFocus("focus, all links");
  await timed("back to the default", slide(initial));
  if (problems.length) console.log("problems: " + problems.join("; "));
} finally {
  await browser.close();
}
