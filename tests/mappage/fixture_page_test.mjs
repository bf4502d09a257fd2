// The map page in headless Chromium, filled from a hand-made map
// (fixture.json: 12 authors in 3 clusters, 18 links, labels that look like
// HTML): what it draws, the search, the colour switch, the slider, the
// legend and the details of an author.
//
//   node fixture_page_test.mjs    (BIB_MAP_TEMPLATE: the built template)
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { drawn, drawnAuthors, drawnLinks, fillTemplate, launchChromium, near, openPage, rgb, screenshot, source, writeArtifact } from "./browser.mjs";

const templatePath = process.env.BIB_MAP_TEMPLATE;
if (!templatePath) throw new Error("BIB_MAP_TEMPLATE names the built map page template");
const template = readFileSync(templatePath, "utf8");
const data = JSON.parse(readFileSync(join(source, "tests", "mappage", "fixture.json"), "utf8"));
const items = data.map.network.items;
const labelOf = Object.fromEntries(items.map((it) => [it.id, it.label]));
const colourOfCluster = (k) => rgb(data.cluster_colors[k - 1]);
const pageFile = writeArtifact("fixture-map.html", fillTemplate(template, data));

let browser;
before(async () => {
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
});

// Opens the fixture page; fails the test on any console error or request.
async function open(t, file = pageFile) {
  const opened = await openPage(browser, file);
  t.after(async () => {
    assert.deepEqual(opened.problems, []);
    await opened.context.close();
  });
  await drawn(opened.page);
  return opened.page;
}

const text = (page, selector) => page.locator(selector).innerText();

test("draws every author in its cluster's colour, with the title and settings as text", async (t) => {
  const page = await open(t);
  const authors = await drawnAuthors(page);
  assert.equal(Object.keys(authors).length, items.length);
  assert.equal(Object.values(authors).filter((a) => !a.hidden).length, items.length);
  assert.equal(await text(page, "#status"), "12 of 12 authors, 18 of 18 links shown");

  // The pixels at the authors' centres have their clusters' colours.
  const shot = await screenshot(page, "fixture-map.png");
  for (const item of items) {
    const a = authors[item.label];
    assert.ok(near(shot.at(a.x, a.y), colourOfCluster(item.cluster)), item.label + " drawn in " + shot.at(a.x, a.y));
  }

  // Texts of the data stay text: no element made of them, no script run.
  assert.equal(await page.title(), data.title);
  assert.equal(await text(page, "h1"), data.title);
  assert.equal(await page.locator("img, b, i").count(), 0);
  const settings = await page.locator("#settings dt, #settings dd").allInnerTexts();
  assert.deepEqual(settings, data.settings.flat());
  const legend = await page.locator("#legend label").allInnerTexts();
  assert.deepEqual(
    legend.map((s) => s.replace(/\s+/g, " ").trim()),
    ["Cluster 1 4 authors", "Cluster 2 4 authors", "Cluster <3> 4 authors"],
  );
});

test("the search finds an author by a part of its name and highlights it and its partners", async (t) => {
  const page = await open(t);
  const search = page.getByLabel("Find an author");

  // Case and accents aside, anywhere in the name.
  await search.fill("smith");
  assert.equal(await text(page, "#search-count"), "2 authors match.");
  assert.deepEqual(await page.locator("#search-results button span:first-child").allInnerTexts(), ["SMITH J", "SMITHSON A"]);
  // The authors found drawn in their colours, the others faded.
  await drawn(page);
  const found = await drawnAuthors(page);
  const matches = await screenshot(page, "fixture-matches.png");
  for (const it of items) {
    const a = found[it.label];
    const same = near(matches.at(a.x, a.y), colourOfCluster(it.cluster), 40);
    assert.equal(same, it.label.startsWith("SMITH"), it.label + " drawn in " + matches.at(a.x, a.y));
  }
  await search.fill("ller");
  assert.equal(await text(page, "#search-count"), "1 author matches.");
  await search.fill("mül");
  await search.fill("mul");
  assert.equal(await text(page, "#search-count"), "1 author matches.");
  await search.press("Enter");
  await drawn(page);

  assert.equal(await text(page, "#info-label"), "MÜLLER K");
  assert.equal(await page.locator("#announce").textContent(), "MÜLLER K: Cluster 1, 40 citations, 3 records");
  // It and its partners on the focus layer, with its links; the rest faded.
  const authors = await drawnAuthors(page);
  const partners = ["ZHANG XL", "GARCÍA-LÓPEZ M", `O'BRIEN "T"`];
  assert.ok(authors["MÜLLER K"].highlighted);
  assert.deepEqual(Object.keys(authors).filter((a) => authors[a].focus).sort(), ["MÜLLER K", ...partners].sort());
  assert.deepEqual(await drawnLinks(page, "focus"), ["GARCÍA-LÓPEZ M|MÜLLER K", "MÜLLER K|O'BRIEN \"T\"", "MÜLLER K|ZHANG XL"].sort());
  const shot = await screenshot(page, "fixture-search.png");
  const m = authors["MÜLLER K"];
  assert.ok(near(shot.at(m.x, m.y), colourOfCluster(1)), "MÜLLER K drawn in " + shot.at(m.x, m.y));

  // Its details, strongest partners first.
  const facts = (await page.locator("#info-facts").innerText()).replace(/\s+/g, " ");
  assert.match(facts, /Cluster Cluster 1 Citations 40 Records 3 Avg\. pub\. year 2015\.0 Links 3 Total link strength 1\.8500/);
  assert.deepEqual(await page.locator("#info-partners button span:first-child").allInnerTexts(), ["ZHANG XL", `O'BRIEN "T"`, "GARCÍA-LÓPEZ M"]);

  // A label that looks like HTML is found and shown as text.
  await search.fill("<img");
  assert.deepEqual(await page.locator("#search-results button span:first-child").allInnerTexts(), [labelOf[7]]);
  await search.fill("zzz");
  assert.equal(await text(page, "#search-count"), "No author matches.");
});

test("the colour switch colours by average publication year and back", async (t) => {
  const page = await open(t);
  const before = await drawnAuthors(page);
  const shotBefore = await screenshot(page);
  await page.getByLabel("average publication year").check();
  await drawn(page);
  const byYear = await drawnAuthors(page);
  const shot = await screenshot(page, "fixture-year.png");

  // Earliest and latest years at the ends of the scale; no year: grey.
  const earliest = byYear["SMITH J"]; // 2010.5
  const latest = byYear["TANAKA H"]; // 2022
  assert.ok(near(shot.at(earliest.x, earliest.y), rgb("#440154")), "earliest drawn in " + shot.at(earliest.x, earliest.y));
  assert.ok(near(shot.at(latest.x, latest.y), rgb("#fde725")), "latest drawn in " + shot.at(latest.x, latest.y));
  assert.equal(byYear["KOWALSKI P"].color, "#b0b0b0");
  const changed = items.filter((it) => !near(shot.at(byYear[it.label].x, byYear[it.label].y), shotBefore.at(before[it.label].x, before[it.label].y)));
  assert.ok(changed.length >= 10, "the colours of " + changed.length + " authors changed");
  assert.equal(await page.locator("#year-legend").isVisible(), true);
  assert.equal(await text(page, "#year-min"), "2010.5");
  assert.equal(await text(page, "#year-max"), "2022.0");

  await page.getByLabel("cluster", { exact: true }).check();
  await drawn(page);
  const back = await drawnAuthors(page);
  for (const it of items) assert.equal(back[it.label].color, data.cluster_colors[it.cluster - 1]);
});

test("the slider sets the minimum link strength of the links drawn", async (t) => {
  const page = await open(t);
  const slider = page.getByLabel("Minimum link strength");
  const all = await drawnLinks(page);
  assert.equal(all.length, 18);

  // The weak link between ZHANG XL and SMITH J (0.2) is drawn at first.
  const authors = await drawnAuthors(page);
  const [za, sj] = [authors["ZHANG XL"], authors["SMITH J"]];
  const middle = [(za.x + sj.x) / 2, (za.y + sj.y) / 2];
  const white = [255, 255, 255];
  assert.ok(!near((await screenshot(page)).at(...middle), white), "the link ZHANG XL - SMITH J is drawn");

  // End: the strongest link alone; Home: all.
  await slider.press("End");
  await drawn(page);
  assert.deepEqual(await drawnLinks(page), ["MÜLLER K|ZHANG XL"]);
  assert.match(await text(page, "#min-strength-value"), /^minimum strength 0\.9000 \(1 of 18 links\)$/);
  assert.ok(near((await screenshot(page, "fixture-slider.png")).at(...middle), white), "the link ZHANG XL - SMITH J is gone");

  // Links of equal strength come and go together: at the position of the
  // 7th strongest link (0.5), the 8th (0.5) is drawn too. The positions run
  // over the links by rank on a logarithmic scale: 18^(1 - 330/1000) = 6.9.
  await slider.fill("330");
  await drawn(page);
  assert.equal((await drawnLinks(page)).length, 8);
  assert.match(await text(page, "#status"), /8 of 18 links shown/);

  await slider.press("Home");
  await drawn(page);
  assert.deepEqual(await drawnLinks(page), all);
});

test("the legend hides and shows clusters one by one", async (t) => {
  const page = await open(t);
  const authors = await drawnAuthors(page);
  await page.getByLabel("Cluster 2").uncheck();
  await drawn(page);
  const hidden = await drawnAuthors(page);
  const cluster2 = items.filter((it) => it.cluster === 2).map((it) => it.label);
  for (const it of items) assert.equal(hidden[it.label].hidden, it.cluster === 2, it.label);
  assert.ok((await drawnLinks(page)).every((l) => !cluster2.some((a) => l.split("|").includes(a))));
  assert.equal(await text(page, "#status"), "8 of 12 authors, 11 of 18 links shown");
  const shot = await screenshot(page, "fixture-legend.png");
  const s = authors["SMITH J"];
  assert.ok(near(shot.at(s.x, s.y), [255, 255, 255]), "SMITH J is not drawn");

  await page.getByLabel("Cluster <3>").uncheck();
  await drawn(page);
  assert.equal(await text(page, "#status"), "4 of 12 authors, 5 of 18 links shown");
  await page.getByRole("button", { name: "Show all" }).click();
  await drawn(page);
  assert.equal(await text(page, "#status"), "12 of 12 authors, 18 of 18 links shown");
});

test("hovering an author shows its details; clicking keeps them", async (t) => {
  const page = await open(t);
  const authors = await drawnAuthors(page);
  const z = authors["ZHANG XL"];
  await page.mouse.move(z.x, z.y);
  await page.waitForFunction(() => document.getElementById("info-label").textContent === "ZHANG XL");
  const facts = (await page.locator("#info-facts").innerText()).replace(/\s+/g, " ");
  assert.match(facts, /Cluster Cluster 1 Citations 120 Records 7 Avg\. pub\. year 2019\.4 Links 5 Total link strength 2\.5200/);
  assert.deepEqual(await page.locator("#info-partners button span:first-child").allInnerTexts(), ["MÜLLER K", "GARCÍA-LÓPEZ M", `O'BRIEN "T"`, "SMITH J", "TANAKA H"]);

  await page.mouse.click(z.x, z.y);
  await page.mouse.move(5, 790);
  await drawn(page);
  assert.equal(await text(page, "#info-label"), "ZHANG XL");
  // A partner in the list selects that partner.
  await page.getByRole("button", { name: /^TANAKA H/ }).click();
  await drawn(page);
  assert.equal(await text(page, "#info-label"), "TANAKA H");
  await page.keyboard.press("Escape");
  assert.equal(await page.locator("#info-body").isVisible(), false);
});

test("a template without data says so", async (t) => {
  const page = await open(t, writeArtifact("template-without-data.html", template));
  assert.equal(await text(page, "#message"), "This page holds no map data.");
});
