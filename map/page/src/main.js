// The map page: draws the coupling map held as JSON in the page itself
// (script#bibcouple-map-data, filled in by `bibcouple map`) with sigma.js
// (WebGL) over a graphology graph.
//
// Every text of the data (labels, cluster names, settings, the title) reaches
// the page as text only: textContent in the document, fillText on the canvas.
//
// Links: a study's map may hold hundreds of thousands of links. They are kept
// in typed arrays sorted by strength; the map draws only the links at or above
// the minimum strength the slider sets (by default the strongest 1 000, or the
// number the map's config names in max_n_links, as VOSviewer does). An author
// in focus is drawn with all of its links on a layer of its own.
import Graph from "graphology";
import Sigma from "sigma";

const DEFAULT_SHOWN_LINKS = 1000;
const SLIDER_STEPS = 1000;
const PARTNERS_LISTED = 10;
const SEARCH_RESULTS_LISTED = 20;
const NO_COLOUR = "#b0b0b0"; // an author without a cluster or a year
const DIMMED = "#e4e4e7"; // an author out of focus
// Links are drawn opaque (sigma blends colours as premultiplied): a cluster's
// colour mixed with white, or a light grey.
const LINK_TINT = 0.35;
const GREY_LINK = "#d8d8dc";
const DIMMED_LINK = "#ececef";
// Colours for the average publication year, from earliest to latest (viridis).
const YEAR_RAMP = ["#440154", "#482878", "#3e4989", "#31688e", "#26828e", "#1f9e89", "#35b779", "#6ece58", "#b5de2b", "#fde725"];

const byId = (id) => document.getElementById(id);
const numberFormat = new Intl.NumberFormat("en");
const formatCount = (n) => numberFormat.format(n);
const formatStrength = (s) => (s >= 0.01 || s === 0 ? s.toFixed(4) : s.toPrecision(3));

// Compares names without case and accents: "müller" finds "MULLER".
const fold = (s) =>
  s
    .normalize("NFD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase();

function element(tag, text, className) {
  const e = document.createElement(tag);
  if (text !== undefined) e.textContent = text;
  if (className) e.className = className;
  return e;
}

function showMessage(text) {
  const m = byId("message");
  m.textContent = text;
  m.hidden = false;
}

// Reads the data the program put into the page; throws an Error whose
// message is meant for the reader.
function readData() {
  const text = byId("bibcouple-map-data").textContent.trim();
  if (!text.startsWith("{")) throw new Error("This page holds no map data.");
  let data;
  try {
    data = JSON.parse(text);
  } catch (e) {
    throw new Error("The map data in this page cannot be read: " + e.message);
  }
  const network = data && data.map && data.map.network;
  if (!network || !Array.isArray(network.items)) throw new Error("The map data in this page has no authors.");
  return data;
}

// The authors and links as arrays indexed 0..n-1 and 0..m-1, links sorted by
// strength (strongest first), with each author's links in the same order.
function buildModel(data) {
  const network = data.map.network;
  const items = network.items;
  const n = items.length;
  const index = new Map();
  const model = {
    n,
    label: new Array(n),
    folded: new Array(n),
    x: new Float64Array(n),
    y: new Float64Array(n),
    cluster: new Int32Array(n),
    citations: new Float64Array(n),
    records: new Float64Array(n),
    year: new Float64Array(n),
    clusters: [], // {number, label, size, color}
    clusterIndex: new Map(), // cluster number -> index in clusters
  };
  items.forEach((item, i) => {
    index.set(String(item.id), i);
    const label = item.label === undefined || item.label === null ? String(item.id) : String(item.label);
    model.label[i] = label;
    model.folded[i] = fold(label);
    model.x[i] = Number(item.x) || 0;
    model.y[i] = Number(item.y) || 0;
    model.cluster[i] = Number.isInteger(item.cluster) ? item.cluster : 0;
    const weights = item.weights || {};
    model.citations[i] = Number(weights.Citations) || 0;
    model.records[i] = Number(weights.Records ?? weights.Documents) || 0;
    const year = item.scores && item.scores["Avg. pub. year"];
    model.year[i] = typeof year === "number" ? year : NaN;
  });

  // Clusters: those the map names, then any an author has without a name.
  const colors = Array.isArray(data.cluster_colors) ? data.cluster_colors : [];
  const addCluster = (number, label) => {
    if (model.clusterIndex.has(number)) return;
    model.clusterIndex.set(number, model.clusters.length);
    const color = typeof colors[number - 1] === "string" ? colors[number - 1] : NO_COLOUR;
    model.clusters.push({ number, label: label || "Cluster " + number, size: 0, color });
  };
  for (const c of network.clusters || []) if (Number.isInteger(c.cluster)) addCluster(c.cluster, c.label);
  for (let i = 0; i < n; i++) if (model.cluster[i] > 0) addCluster(model.cluster[i]);
  model.clusters.sort((a, b) => a.number - b.number);
  model.clusters.forEach((c, k) => model.clusterIndex.set(c.number, k));
  model.clusterOf = new Int32Array(n); // index into clusters, -1 for none
  for (let i = 0; i < n; i++) {
    const k = model.clusterIndex.get(model.cluster[i]);
    model.clusterOf[i] = k === undefined ? -1 : k;
    if (k !== undefined) model.clusters[k].size++;
  }

  // Links: each pair once, sorted by strength.
  const raw = network.links || [];
  const src = [];
  const dst = [];
  const str = [];
  for (const l of raw) {
    const s = index.get(String(l.source_id));
    const t = index.get(String(l.target_id));
    if (s === undefined || t === undefined || s === t) continue;
    const w = l.strength === undefined ? 1 : Number(l.strength);
    if (!(w >= 0)) continue;
    src.push(s);
    dst.push(t);
    str.push(w);
  }
  const m = src.length;
  const order = new Int32Array(m);
  for (let j = 0; j < m; j++) order[j] = j;
  order.sort((a, b) => str[b] - str[a] || a - b);
  model.m = m;
  model.source = new Int32Array(m);
  model.target = new Int32Array(m);
  model.strength = new Float64Array(m);
  for (let j = 0; j < m; j++) {
    model.source[j] = src[order[j]];
    model.target[j] = dst[order[j]];
    model.strength[j] = str[order[j]];
  }
  // Each author's links, strongest first (compressed rows).
  const start = new Int32Array(n + 1);
  for (let j = 0; j < m; j++) {
    start[model.source[j] + 1]++;
    start[model.target[j] + 1]++;
  }
  for (let i = 0; i < n; i++) start[i + 1] += start[i];
  const fill = start.slice(0, n);
  const adjacent = new Int32Array(2 * m);
  for (let j = 0; j < m; j++) {
    adjacent[fill[model.source[j]]++] = j;
    adjacent[fill[model.target[j]]++] = j;
  }
  model.linkStart = start;
  model.links = adjacent;
  model.totalStrength = new Float64Array(n);
  for (let j = 0; j < m; j++) {
    model.totalStrength[model.source[j]] += model.strength[j];
    model.totalStrength[model.target[j]] += model.strength[j];
  }

  // Sizes: the area grows with the citations.
  let maxCitations = 0;
  for (let i = 0; i < n; i++) maxCitations = Math.max(maxCitations, model.citations[i]);
  model.size = new Float64Array(n);
  for (let i = 0; i < n; i++) model.size[i] = 2 + 10 * (maxCitations > 0 ? Math.sqrt(model.citations[i] / maxCitations) : 0.3);

  // Years: the range of the authors' average publication years.
  let lo = Infinity;
  let hi = -Infinity;
  for (let i = 0; i < n; i++) {
    if (Number.isNaN(model.year[i])) continue;
    lo = Math.min(lo, model.year[i]);
    hi = Math.max(hi, model.year[i]);
  }
  model.yearRange = lo <= hi ? [lo, hi] : null;
  return model;
}

function parseHex(color) {
  const m = /^#([0-9a-f]{6})$/i.exec(color);
  if (!m) return [176, 176, 176];
  const v = parseInt(m[1], 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function yearColor(year, range) {
  if (Number.isNaN(year) || !range) return NO_COLOUR;
  const t = range[1] > range[0] ? (year - range[0]) / (range[1] - range[0]) : 1;
  const p = t * (YEAR_RAMP.length - 1);
  const k = Math.min(Math.floor(p), YEAR_RAMP.length - 2);
  const a = parseHex(YEAR_RAMP[k]);
  const b = parseHex(YEAR_RAMP[k + 1]);
  const f = p - k;
  const mix = (u, v) => Math.round(u + (v - u) * f);
  return "rgb(" + mix(a[0], b[0]) + ", " + mix(a[1], b[1]) + ", " + mix(a[2], b[2]) + ")";
}

function start() {
  let data;
  try {
    data = readData();
  } catch (e) {
    showMessage(e.message);
    return;
  }
  const model = buildModel(data);
  performance.mark("map:data-read");
  const title = typeof data.title === "string" && data.title ? data.title : "Map";
  document.title = title;
  byId("title").textContent = title;
  fillSettings(data.settings);

  const params = (data.map.config && data.map.config.parameters) || {};
  const defaultLinks = Number.isInteger(params.max_n_links) && params.max_n_links >= 0 ? params.max_n_links : DEFAULT_SHOWN_LINKS;

  const state = {
    colourBy: "cluster",
    hiddenCluster: new Uint8Array(model.clusters.length),
    shown: 0, // links 0..shown-1 (strongest first) are in the graph
    selected: -1,
    hovered: -1,
    matches: null, // Uint8Array of the authors the search box matches, or null
    partner: new Uint8Array(model.n), // partners of the author in focus
    labelledPartner: new Uint8Array(model.n), // the strongest of them, labelled
    };
  const clusterColor = model.clusters.map((c) => c.color);
  const clusterLinkColor = model.clusters.map((c) => {
    const tint = (v) => Math.round(255 - (255 - v) * LINK_TINT);
    const [r, g, b] = parseHex(c.color);
    return "rgb(" + tint(r) + ", " + tint(g) + ", " + tint(b) + ")";
  });
  const yearColors = Array.from(model.year, (y) => yearColor(y, model.yearRange));
  const nodeColor = (i) => {
    if (state.colourBy === "year") return yearColors[i];
    const k = model.clusterOf[i];
    return k < 0 ? NO_COLOUR : clusterColor[k];
  };
  const isHidden = (i) => {
    const k = model.clusterOf[i];
    return k >= 0 && state.hiddenCluster[k] === 1;
  };

  // Two layers. The map: every author and the links shown, redrawn only when
  // the links shown, the clusters shown or the colours change. Over it, the
  // focus: the author hovered or picked (with its partners and all its
  // links) or the authors the search box matches, drawn by a second renderer
  // on a transparent canvas whose camera follows the map's, while the map
  // below fades. Bringing an author into focus so costs the same whatever
  // the number of links shown. Both graphs hold every author, so that both
  // renderers scale the coordinates alike.
  const nodeAttributes = Array.from({ length: model.n }, (_, i) => ({ i, x: model.x[i], y: model.y[i], size: model.size[i], label: model.label[i] }));
  const maxStrength = model.m ? model.strength[0] || 1 : 1;
  const newGraph = () => {
    const g = new Graph({ type: "undirected", multi: false, allowSelfLoops: false });
    for (let i = 0; i < model.n; i++) g.addNode(String(i), nodeAttributes[i]);
    return g;
  };
  const addLink = (g, j) => g.addEdgeWithKey("l" + j, String(model.source[j]), String(model.target[j]), { j, size: 0.5 + (2.5 * model.strength[j]) / maxStrength });

  function reduceMapNode(i, attr) {
    return { x: attr.x, y: attr.y, size: attr.size, label: attr.label, color: nodeColor(i), hidden: isHidden(i) };
  }
  function reduceMapLink(j, attr) {
    const s = model.source[j];
    const k = model.clusterOf[s];
    const color = state.colourBy === "cluster" && k >= 0 && k === model.clusterOf[model.target[j]] ? clusterLinkColor[k] : GREY_LINK;
    return { size: attr.size, color };
  }
  function reduceFocusNode(i, attr) {
    const f = focusAuthor();
    const shown = !isHidden(i) && (f >= 0 ? i === f || state.partner[i] === 1 : state.matches !== null && state.matches[i] === 1);
    if (!shown) return { x: attr.x, y: attr.y, size: attr.size, hidden: true };
    const out = { x: attr.x, y: attr.y, size: attr.size, label: attr.label, color: nodeColor(i) };
    if (i === f || f < 0) out.highlighted = out.forceLabel = true;
    else if (state.labelledPartner[i]) out.forceLabel = true;
    return out;
  }
  function reduceFocusLink(j, attr) {
    const f = focusAuthor();
    const k = f >= 0 ? model.clusterOf[f] : -1;
    return { size: attr.size, color: state.colourBy === "cluster" && k >= 0 ? clusterColor[k] : "#555" };
  }

  // Labels: sigma picks those of the larger authors in each part of the
  // screen; of those, a label is drawn only where it overlaps none drawn
  // before it in the same frame (authors often sit on top of each other).
  const labelDrawer = () => {
    let placed = [];
    const draw = (context, data, s) => {
      if (!data.label) return;
      const size = s.labelSize;
      context.font = s.labelWeight + " " + size + "px " + s.labelFont;
      const x = data.x + data.size + 3;
      const y = data.y + size / 3;
      const box = [x, y - size, x + context.measureText(data.label).width, y + 3];
      if (placed.some((b) => box[0] < b[2] && b[0] < box[2] && box[1] < b[3] && b[1] < box[3])) return;
      placed.push(box);
      context.fillStyle = "#1d1d1f";
      context.fillText(data.label, x, y);
    };
    draw.reset = () => (placed = []);
    return draw;
  };
  const mapLabels = labelDrawer();
  const focusLabels = labelDrawer();
  const settings = {
    labelFont: "system-ui, Arial, sans-serif",
    labelSize: 12,
    labelRenderedSizeThreshold: 7,
    labelDensity: 0.8,
    stagePadding: 60, // room for the labels of the outermost authors
    minCameraRatio: 0.01,
    maxCameraRatio: 4,
  };
  let renderer;
  let focusRenderer;
  try {
    renderer = new Sigma(newGraph(), byId("graph"), {
      ...settings,
      nodeReducer: (key, attr) => reduceMapNode(attr.i, attr),
      edgeReducer: (key, attr) => reduceMapLink(attr.j, attr),
      defaultDrawNodeLabel: mapLabels,
      defaultDrawNodeHover: () => {}, // the focus layer shows the author
    });
    focusRenderer = new Sigma(newGraph(), byId("focus"), {
      ...settings,
      nodeReducer: (key, attr) => reduceFocusNode(attr.i, attr),
      edgeReducer: (key, attr) => reduceFocusLink(attr.j, attr),
      defaultDrawNodeLabel: focusLabels,
    }); // no mouse reaches it (pointer-events: none); its camera follows the map's
  } catch (e) {
    showMessage("This browser cannot draw the map (" + e.message + "). The map needs WebGL; the other files of the map open in VOSviewer and Gephi.");
    return;
  }
  renderer.on("beforeRender", mapLabels.reset);
  focusRenderer.on("beforeRender", focusLabels.reset);
  const camera = renderer.getCamera();
  camera.on("updated", (s) => focusRenderer.getCamera().setState(s));

  function focusAuthor() {
    return state.hovered >= 0 ? state.hovered : state.selected;
  }

  // Draws links 0..count-1, the strongest.
  function setShownLinks(count) {
    state.shown = count;
    const g = newGraph();
    for (let j = 0; j < count; j++) addLink(g, j);
    renderer.setGraph(g);
  }

  // Redraws the focus layer for the author in focus or the search.
  function setFocus() {
    state.partner.fill(0);
    state.labelledPartner.fill(0);
    const f = focusAuthor();
    const g = newGraph();
    if (f >= 0) {
      let listed = 0;
      for (let p = model.linkStart[f]; p < model.linkStart[f + 1]; p++) {
        const j = model.links[p];
        const other = model.source[j] === f ? model.target[j] : model.source[j];
        state.partner[other] = 1;
        if (listed < PARTNERS_LISTED && !isHidden(other)) {
          state.labelledPartner[other] = 1;
          listed++;
        }
        addLink(g, j);
      }
    }
    focusRenderer.setGraph(g);
    byId("graph").classList.toggle("faded", f >= 0 || state.matches !== null);
    showInfo(f);
    updateStatus();
  }

  // The slider: positions 0..SLIDER_STEPS over the links by rank on a
  // logarithmic scale (position 0: all links; the last: the strongest one),
  // so that each step changes the picture whatever the spread of strengths.
  // Drawing more links re-indexes them all: at hundreds of thousands this
  // takes a moment, once per move of the slider.
  const slider = byId("min-strength");
  const countAt = (pos) => (model.m === 0 ? 0 : Math.max(1, Math.round(Math.pow(model.m, 1 - pos / SLIDER_STEPS))));
  // All links at least as strong as the count-th strongest (ties stay together).
  const linksAtLeast = (count) => {
    if (count <= 0) return 0;
    const min = model.strength[count - 1];
    let k = count;
    while (k < model.m && model.strength[k] >= min) k++;
    return k;
  };
  const positionFor = (count) => {
    if (model.m <= 1 || count >= model.m) return 0;
    return Math.round(SLIDER_STEPS * (1 - Math.log(Math.max(count, 1)) / Math.log(model.m)));
  };
  slider.disabled = model.m === 0;
  slider.value = String(positionFor(Math.min(defaultLinks, model.m)));

  let pendingSlider = 0;
  function applySlider() {
    pendingSlider = 0;
    setShownLinks(linksAtLeast(countAt(Number(slider.value))));
    updateStatus();
  }
  slider.addEventListener("input", () => {
    if (!pendingSlider) pendingSlider = requestAnimationFrame(applySlider);
  });

  function visibleCounts() {
    let authors = 0;
    for (let i = 0; i < model.n; i++) if (!isHidden(i)) authors++;
    let links = 0;
    for (let j = 0; j < state.shown; j++) if (!isHidden(model.source[j]) && !isHidden(model.target[j])) links++;
    return { authors, links };
  }

  function updateStatus() {
    const { authors, links } = visibleCounts();
    const min = state.shown > 0 ? model.strength[state.shown - 1] : null;
    const minText = min === null ? "no links" : "minimum strength " + formatStrength(min);
    const value = byId("min-strength-value");
    value.textContent = minText + " (" + formatCount(state.shown) + " of " + formatCount(model.m) + " links)";
    slider.setAttribute("aria-valuetext", value.textContent);
    byId("status").textContent =
      formatCount(authors) + " of " + formatCount(model.n) + " authors, " + formatCount(links) + " of " + formatCount(model.m) + " links shown";
    document.body.dataset.authorsShown = String(authors);
    document.body.dataset.linksShown = String(links);
  }

  // Details of the author in focus.
  function showInfo(i) {
    byId("info-hint").hidden = i >= 0;
    byId("info-body").hidden = i < 0;
    if (i < 0) return;
    byId("info-label").textContent = model.label[i];
    const facts = byId("info-facts");
    facts.replaceChildren();
    const fact = (name, value) => {
      facts.append(element("dt", name));
      const dd = element("dd");
      if (typeof value === "string") dd.textContent = value;
      else dd.append(...value);
      facts.append(dd);
    };
    const k = model.clusterOf[i];
    if (k >= 0) {
      const swatch = element("span", undefined, "swatch");
      swatch.style.background = clusterColor[k];
      fact("Cluster", [swatch, document.createTextNode(model.clusters[k].label)]);
    } else {
      fact("Cluster", "none");
    }
    fact("Citations", formatCount(model.citations[i]));
    fact("Records", formatCount(model.records[i]));
    if (!Number.isNaN(model.year[i])) fact("Avg. pub. year", model.year[i].toFixed(1));
    fact("Links", formatCount(model.linkStart[i + 1] - model.linkStart[i]));
    fact("Total link strength", model.totalStrength[i].toFixed(4));
    const list = byId("info-partners");
    list.replaceChildren();
    const end = Math.min(model.linkStart[i + 1], model.linkStart[i] + PARTNERS_LISTED);
    for (let p = model.linkStart[i]; p < end; p++) {
      const j = model.links[p];
      const other = model.source[j] === i ? model.target[j] : model.source[j];
      list.append(resultItem(other, formatStrength(model.strength[j])));
    }
    if (end === model.linkStart[i]) list.append(element("li", "none"));
  }

  function resultItem(i, value) {
    const li = element("li");
    const b = element("button");
    b.type = "button";
    b.append(element("span", model.label[i]), element("span", value, "value"));
    b.addEventListener("click", () => select(i, true));
    li.append(b);
    return li;
  }

  // Picking an author (not hovering) is announced to screen readers.
  function select(i, moveCamera) {
    state.selected = i;
    state.hovered = -1;
    setFocus();
    byId("announce").textContent =
      i < 0 ? "" : model.label[i] + ": " + (model.clusterOf[i] >= 0 ? model.clusters[model.clusterOf[i]].label : "no cluster") + ", " + formatCount(model.citations[i]) + " citations, " + formatCount(model.records[i]) + " records";
    if (i >= 0 && moveCamera) {
      if (isHidden(i)) return;
      const d = renderer.getNodeDisplayData(String(i));
      const camera = renderer.getCamera();
      if (d) camera.animate({ x: d.x, y: d.y, ratio: Math.min(camera.ratio, 0.5) }, { duration: 400 });
    }
  }

  renderer.on("enterNode", ({ node }) => {
    state.hovered = Number(node);
    setFocus();
  });
  renderer.on("leaveNode", () => {
    state.hovered = -1;
    setFocus();
  });
  renderer.on("clickNode", ({ node }) => select(Number(node), false));
  renderer.on("clickStage", () => select(-1, false));
  document.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && state.selected >= 0) select(-1, false);
  });

  // The search box: every author whose name holds the text, case and
  // accents aside; Enter picks the first.
  const search = byId("search");
  function runSearch() {
    const q = fold(search.value.trim());
    const results = byId("search-results");
    results.replaceChildren();
    if (!q) {
      state.matches = null;
      byId("search-count").textContent = "";
    } else {
      const found = [];
      state.matches = new Uint8Array(model.n);
      for (let i = 0; i < model.n; i++) {
        if (model.folded[i].includes(q)) {
          state.matches[i] = 1;
          found.push(i);
        }
      }
      found.sort((a, b) => model.citations[b] - model.citations[a] || model.label[a].localeCompare(model.label[b]));
      byId("search-count").textContent =
        found.length === 0 ? "No author matches." : found.length === 1 ? "1 author matches." : formatCount(found.length) + " authors match.";
      for (const i of found.slice(0, SEARCH_RESULTS_LISTED)) results.append(resultItem(i, formatCount(model.citations[i]) + " cit."));
      if (found.length > SEARCH_RESULTS_LISTED) results.append(element("li", "and " + formatCount(found.length - SEARCH_RESULTS_LISTED) + " more"));
      search.firstMatch = found.length ? found[0] : -1;
    }
    if (state.selected >= 0) state.selected = -1;
    setFocus();
  }
  search.addEventListener("input", runSearch);
  search.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && state.matches && search.firstMatch >= 0) select(search.firstMatch, true);
    if (e.key === "Escape") {
      search.value = "";
      runSearch();
    }
  });

  // Colour by cluster or by average publication year.
  const yearRadio = document.querySelector('input[name="colour"][value="year"]');
  yearRadio.disabled = !model.yearRange;
  if (model.yearRange) {
    byId("year-bar").style.background = "linear-gradient(to right, " + YEAR_RAMP.join(", ") + ")";
    byId("year-min").textContent = model.yearRange[0].toFixed(1);
    byId("year-max").textContent = model.yearRange[1].toFixed(1);
    let none = 0;
    for (let i = 0; i < model.n; i++) if (Number.isNaN(model.year[i])) none++;
    byId("year-none").textContent = none === 0 ? "" : none === 1 ? "1 author without a year is grey." : formatCount(none) + " authors without a year are grey.";
  }
  for (const radio of document.querySelectorAll('input[name="colour"]')) {
    radio.addEventListener("change", () => {
      state.colourBy = radio.value;
      byId("year-legend").hidden = state.colourBy !== "year";
      document.body.dataset.colourBy = state.colourBy;
      renderer.refresh();
      focusRenderer.refresh();
    });
  }
  document.body.dataset.colourBy = state.colourBy;

  // The legend: one check box per cluster.
  const legend = byId("legend");
  const boxes = model.clusters.map((c, k) => {
    const li = element("li");
    const label = element("label");
    const box = element("input");
    box.type = "checkbox";
    box.checked = true;
    box.addEventListener("change", () => {
      state.hiddenCluster[k] = box.checked ? 0 : 1;
      clustersChanged();
    });
    const swatch = element("span", undefined, "swatch");
    swatch.style.background = c.color;
    const count = element("span", formatCount(c.size), "count");
    count.append(element("span", c.size === 1 ? " author" : " authors", "visually-hidden"));
    label.append(box, swatch, element("span", c.label), count);
    li.append(label);
    legend.append(li);
    return box;
  });
  function clustersChanged() {
    if (state.selected >= 0 && isHidden(state.selected)) state.selected = -1;
    if (state.hovered >= 0 && isHidden(state.hovered)) state.hovered = -1;
    renderer.refresh();
    setFocus();
  }
  const setAll = (visible) => {
    boxes.forEach((box, k) => {
      box.checked = visible;
      state.hiddenCluster[k] = visible ? 0 : 1;
    });
    clustersChanged();
  };
  byId("show-all").addEventListener("click", () => setAll(true));
  byId("hide-all").addEventListener("click", () => setAll(false));
  byId("show-all").disabled = byId("hide-all").disabled = model.clusters.length === 0;

  byId("zoom-in").addEventListener("click", () => camera.animatedZoom({ duration: 250 }));
  byId("zoom-out").addEventListener("click", () => camera.animatedUnzoom({ duration: 250 }));
  byId("zoom-reset").addEventListener("click", () => camera.animatedReset({ duration: 250 }));

  // For scripts that drive the page (the tests): the renderers of the map
  // and of the focus, and a promise that resolves once both have drawn with
  // nothing left pending.
  const rendered = (r) =>
    new Promise((resolve) => {
      r.once("afterRender", resolve);
      r.scheduleRender();
    });
  const whenDrawn = async () => {
    do await Promise.all([rendered(renderer), rendered(focusRenderer)]);
    while (pendingSlider || camera.isAnimated());
  };
  window.bibcoupleMap = { renderer, focusRenderer, whenDrawn };
  setShownLinks(linksAtLeast(countAt(Number(slider.value))));
  setFocus();
  renderer.once("afterRender", () => performance.mark("map:first-frame"));
  renderer.scheduleRender();
  document.body.dataset.ready = "true";
}

function fillSettings(settings) {
  const list = byId("settings");
  if (!Array.isArray(settings)) return;
  for (const pair of settings) {
    if (!Array.isArray(pair) || pair.length < 2) continue;
    list.append(element("dt", String(pair[0])), element("dd", String(pair[1])));
  }
}

start();
