// map.html as `bibcouple map` writes it for the example export
// (examples/data.txt), in headless Chromium: the real binary runs the
// analysis (the console flow, every question at its default) and the map,
// then the page is opened from the folder.
//
//   node example_page_test.mjs    (BIB_BINARY: the program)
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { copyFileSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { artifacts, drawn, drawnAuthors, drawnLinks, launchChromium, openPage, screenshot, source } from "./browser.mjs";

const binary = process.env.BIB_BINARY;
if (!binary) throw new Error("BIB_BINARY names the program");

function run(args, cwd) {
  const r = spawnSync(binary, args, { cwd, input: "", encoding: "utf8", maxBuffer: 1 << 26 });
  if (r.status !== 0) throw new Error(binary + " " + args.join(" ") + " ended with " + r.status + ": " + r.stderr);
  return r;
}

const folder = mkdtempSync(join(tmpdir(), "bibcouple-map-page-"));
copyFileSync(join(source, "examples", "data.txt"), join(folder, "data.txt"));
run([], folder);
run(["-C", folder, "map"], folder);
const map = JSON.parse(readFileSync(join(folder, "map.json"), "utf8"));
const items = map.network.items;
const links = map.network.links;

let browser;
let opened;
before(async () => {
  browser = await launchChromium();
  opened = await openPage(browser, join(folder, "map.html"));
  await drawn(opened.page);
});
after(async () => {
  await browser?.close();
  rmSync(folder, { recursive: true, force: true });
});

test("the page loads with no console error and no request, and draws every author of map.json", async () => {
  const { page, problems } = opened;
  const authors = await drawnAuthors(page);
  assert.equal(Object.keys(authors).length, items.length);
  assert.equal(Object.values(authors).filter((a) => !a.hidden).length, items.length);
  assert.deepEqual(Object.keys(authors).sort(), items.map((it) => it.label).sort());
  const shown = Math.min(links.length, 1000);
  assert.match(await page.locator("#status").innerText(), new RegExp(`^${items.length} of ${items.length} authors, [\\d,]+ of ${links.length.toLocaleString("en")} links shown$`));
  assert.ok((await drawnLinks(page)).length >= shown);
  await screenshot(page, "example-map.png");
  assert.deepEqual(problems, []);
  console.log("# screenshot: " + join(artifacts, "example-map.png"));
});

test("the search finds an author by a part of its name and highlights it", async () => {
  const { page, problems } = opened;
  const target = items.reduce((a, b) => ((b.weights.Citations ?? 0) > (a.weights.Citations ?? 0) ? b : a));
  const part = target.label.slice(1, Math.min(target.label.length, 5)).toLowerCase();
  await page.getByLabel("Find an author").fill(part);
  const found = await page.locator("#search-results button span:first-child").allInnerTexts();
  assert.ok(found.includes(target.label), `"${part}" finds ${target.label} among ${found}`);
  await page.locator("#search-results button").filter({ hasText: target.label }).first().click();
  await drawn(page);
  assert.equal(await page.locator("#info-label").innerText(), target.label);
  const authors = await drawnAuthors(page);
  assert.ok(authors[target.label].highlighted);
  await screenshot(page, "example-search.png");
  await page.getByLabel("Find an author").fill("");
  await page.keyboard.press("Escape");
  await drawn(page);
  assert.deepEqual(problems, []);
});

test("the colour switch and the slider change what is drawn", async () => {
  const { page, problems } = opened;
  const byCluster = await drawnAuthors(page);
  await page.getByLabel("average publication year").check();
  await drawn(page);
  const byYear = await drawnAuthors(page);
  const changed = items.filter((it) => byYear[it.label].color !== byCluster[it.label].color);
  assert.ok(changed.length > items.length / 2, changed.length + " of " + items.length + " authors changed colour");
  await page.getByLabel("cluster", { exact: true }).check();
  await drawn(page);

  const slider = page.getByLabel("Minimum link strength");
  await slider.press("End");
  await drawn(page);
  const strongest = Math.max(...links.map((l) => l.strength));
  assert.equal((await drawnLinks(page)).length, links.filter((l) => l.strength >= strongest).length);
  await slider.press("Home");
  await drawn(page);
  assert.equal((await drawnLinks(page)).length, links.length);
  assert.deepEqual(problems, []);
});
