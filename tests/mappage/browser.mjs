// Helpers of the map page's tests: Debian's Chromium driven headless by
// playwright-core (from map/page/node_modules), the page filled with data as
// `bibcouple map` fills it, and pixels read off screenshots.
import { createRequire } from "node:module";
import { existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { inflateSync } from "node:zlib";
import { fileURLToPath, pathToFileURL } from "node:url";

export const source = process.env.BIB_SOURCE_DIR || fileURLToPath(new URL("../..", import.meta.url));
export const artifacts = resolve(process.env.BIB_ARTIFACTS || "map-page-artifacts");
mkdirSync(artifacts, { recursive: true });

function requirePlaywright() {
  try {
    return createRequire(join(source, "map", "page", "package.json"))("playwright-core");
  } catch {
    throw new Error("playwright-core is not installed in map/page/node_modules; run: bash scripts/install-deps.sh test");
  }
}

// Chromium as Debian installs it, headless; WebGL through SwiftShader.
export async function launchChromium() {
  const executablePath = process.env.BIB_CHROMIUM || "/usr/bin/chromium";
  if (!existsSync(executablePath)) throw new Error(executablePath + " is missing; run: bash scripts/install-deps.sh test");
  const { chromium } = requirePlaywright();
  return chromium.launch({
    executablePath,
    args: ["--no-sandbox", "--enable-unsafe-swiftshader", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--disable-quic"],
  });
}

// The map data as the program writes it into the page: one JSON object in
// which "<", ">", "&", U+2028 and U+2029 are escaped.
export function fillTemplate(template, data) {
  const json = JSON.stringify(data).replace(/[<>&\u2028\u2029]/g, (c) => "\\u" + c.charCodeAt(0).toString(16).padStart(4, "0"));
  const parts = template.split("@BIBCOUPLE_MAP_DATA@");
  if (parts.length !== 2) throw new Error("the template must hold the placeholder exactly once");
  return parts[0] + json + parts[1];
}

export function writeArtifact(name, content) {
  const path = join(artifacts, name);
  writeFileSync(path, content);
  return path;
}

// Opens a page file in a fresh context and records what a person would not
// want: console errors, uncaught exceptions, requests other than the file
// itself.
export async function openPage(browser, file) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const url = pathToFileURL(file).href;
  const problems = [];
  page.on("console", (m) => {
    if (m.type() === "error") problems.push("console error: " + m.text());
  });
  page.on("pageerror", (e) => problems.push("uncaught: " + e.message));
  page.on("request", (r) => {
    if (r.url() !== url) problems.push("request: " + r.url());
  });
  await page.goto(url);
  return { page, context, problems };
}

// Waits until the map is drawn with no animation or change pending.
export async function drawn(page) {
  await page.waitForFunction(() => document.body.dataset.ready === "true" || !document.getElementById("message").hidden);
  await page.evaluate(() => window.bibcoupleMap && window.bibcoupleMap.whenDrawn());
}

// What the page draws of each author, by label: its position (page pixels)
// and, on the map layer, its colour and whether it is hidden; on the focus
// layer (the author in focus, its partners, the authors the search matches)
// whether it is drawn there and highlighted.
export async function drawnAuthors(page) {
  return page.evaluate(() => {
    const { renderer, focusRenderer } = window.bibcoupleMap;
    const box = document.getElementById("graph").getBoundingClientRect();
    const out = {};
    renderer.getGraph().forEachNode((key, attr) => {
      const d = renderer.getNodeDisplayData(key);
      const f = focusRenderer.getNodeDisplayData(key);
      const p = renderer.framedGraphToViewport(d);
      out[attr.label] = { x: box.left + p.x, y: box.top + p.y, color: d.color, hidden: !!d.hidden, focus: !f.hidden, highlighted: !f.hidden && !!f.highlighted };
    });
    return out;
  });
}

// The links drawn on the map layer (or on the focus layer), as
// "LABEL A|LABEL B", sorted.
export async function drawnLinks(page, layer = "map") {
  return page.evaluate((layer) => {
    const r = window.bibcoupleMap[layer === "map" ? "renderer" : "focusRenderer"];
    const out = [];
    r.getGraph().forEachEdge((key, attr, s, t, sa, ta) => {
      const d = r.getEdgeDisplayData(key);
      if (!d.hidden && !r.getNodeDisplayData(s).hidden && !r.getNodeDisplayData(t).hidden) out.push([sa.label, ta.label].sort().join("|"));
    });
    return out.sort();
  }, layer);
}

// A screenshot as RGBA pixels: {width, height, at(x, y) -> [r, g, b]}.
export async function screenshot(page, name) {
  const png = await page.screenshot(name ? { path: join(artifacts, name) } : {});
  return decodePng(png);
}

function decodePng(png) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < png.length) {
    const length = png.readUInt32BE(pos);
    const type = png.toString("latin1", pos + 4, pos + 8);
    const body = png.subarray(pos + 8, pos + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error("only 8-bit, non-interlaced PNG");
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error("only RGB or RGBA PNG");
    } else if (type === "IDAT") {
      idat.push(body);
    }
    pos += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 255;
    }
  }
  return {
    width,
    height,
    at(x, y) {
      const i = Math.round(y) * stride + Math.round(x) * channels;
      return [pixels[i], pixels[i + 1], pixels[i + 2]];
    },
  };
}

// "#1f77b4" or "rgb(1, 2, 3)" as [r, g, b].
export function rgb(color) {
  const hex = /^#([0-9a-f]{6})$/i.exec(color);
  if (hex) {
    const v = parseInt(hex[1], 16);
    return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
  }
  const m = /^rgb\((\d+), *(\d+), *(\d+)\)$/.exec(color);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3])];
  throw new Error("not a colour: " + color);
}

// Whether two colours look the same (anti-aliasing and rounding aside).
export function near(a, b, tolerance = 12) {
  return a.every((v, k) => Math.abs(v - b[k]) <= tolerance);
}
