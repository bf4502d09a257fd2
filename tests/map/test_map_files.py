#!/usr/bin/env python3
"""bibcouple map through the real binary: its files as the programs that open
them read them.

- map.json: Python's json, and the checks VOSviewer Online's parser makes (at
  least 3 items, unique ids, every link between known ids, clusters 1 to 1000);
- vosviewer-map.txt and vosviewer-network.txt: a reader of their documented
  columns, agreeing with map.json;
- coupling.gexf: networkx's read_gexf;
- map.html: the data element holds the page data, safe inside the script;
- the clusters: modularity at resolution 1 within 1 % of python-igraph's
  Leiden on the same links (coupling.net), planted fields found, and the
  layout puts each cluster in a region of its own;
- the selection, the options and the errors; a stop while it clusters.

Run with Debian's interpreter (python3-igraph, python3-networkx,
python3-dbfread); it skips with one line when one is missing. BIB_BINARY
names the program:
  BIB_BINARY=build/bibcouple /usr/bin/python3 tests/map/test_map_files.py
"""

import csv
import html.parser
import io
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

try:
    import igraph
    import networkx
    from networkx.readwrite import gexf as nx_gexf
    from dbfread import DBF
except ImportError as missing:
    print(f"skipped: {missing.name} is not installed (bash scripts/install-deps.sh test)")
    sys.exit(77)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BINARY = os.path.abspath(os.environ.get("BIB_BINARY", os.path.join(ROOT, "build", "bibcouple")))
EXAMPLE = os.path.join(ROOT, "examples", "data.txt")
GEN_WOS = os.path.join(ROOT, "bench", "gen-wos")
# The library that stops a map as Leiden begins (tests/map/stop_in_leiden.cc).
STOP_IN_LEIDEN = os.environ.get("BIB_STOP_IN_LEIDEN")
MAP_FILES = ["map.json", "vosviewer-map.txt", "vosviewer-network.txt", "coupling.gexf",
             "map.svg", "map.html"]

# networkx before 3.0 knows GEXF up to 1.2draft; 1.3 differs in its namespaces
# (networkx 3 lists it the same way).
if "1.3" not in nx_gexf.GEXF.versions:
    nx_gexf.GEXF.versions["1.3"] = {
        "NS_GEXF": "http://gexf.net/1.3",
        "NS_VIZ": "http://gexf.net/1.3/viz",
        "NS_XSI": "http://www.w3.org/2001/XMLSchema-instance",
        "SCHEMALOCATION": "http://gexf.net/1.3 http://gexf.net/1.3/gexf.xsd",
        "VERSION": "1.3",
    }


def Bytes(folder, names):
    out = {}
    for n in names:
        with open(os.path.join(folder, n), "rb") as f:
            out[n] = f.read()
    return out


def Json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def Run(folder, *args, check=True):
    return subprocess.run([BINARY, "-C", folder, *args], capture_output=True, check=check)


def Analyse(folder, export, *args):
    with open(os.path.join(folder, "data.txt"), "wb") as f:
        f.write(export)
    Run(folder, "--threshold", "0", *args)


def Words(folder):
    return [r["WORD"].rstrip() for r in DBF(os.path.join(folder, "words.dbf"), encoding="latin-1")]


def Pairs(folder):
    """{(a, b): (coocc, cosine)} by position in words order, a < b."""
    words = {w: i for i, w in enumerate(Words(folder))}
    out = {}
    for r in DBF(os.path.join(folder, "pairs.dbf"), encoding="latin-1"):
        a, b = sorted((words[r["A"].rstrip()], words[r["B"].rstrip()]))
        out[(a, b)] = (r["COOCC"], r["COSINE"])
    return out


def VosviewerOnlineChecks(test, doc):
    """The checks VOSviewer Online's parser makes on a JSON file."""
    items, links = doc["network"]["items"], doc["network"]["links"]
    test.assertGreaterEqual(len(items), 3)
    ids = [i["id"] for i in items]
    test.assertEqual(len(ids), len(set(ids)))
    known = set(ids)
    for link in links:
        test.assertIn(link["source_id"], known)
        test.assertIn(link["target_id"], known)
        test.assertGreaterEqual(link["strength"], 0)
    for i in items:
        test.assertTrue(("x" in i) == ("y" in i))
        if "cluster" in i:
            test.assertTrue(1 <= i["cluster"] <= 1000)
        for w in i.get("weights", {}).values():
            test.assertGreaterEqual(w, 0)


def ReadMapFile(path):
    """VOSviewer's map file: a header naming the columns, tab-separated,
    labels in double quotes where they hold a tab or a quote."""
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f, delimiter="\t", quotechar='"'))
    header, rows = rows[0], rows[1:]
    return [dict(zip(header, r)) for r in rows], header


def ReadNetworkFile(path):
    with open(path, encoding="utf-8") as f:
        return [(int(a), int(b), float(s)) for a, b, s in (line.split("\t") for line in f)]


class PageData(html.parser.HTMLParser):
    """The text of the script element with id bibcouple-map-data."""

    def __init__(self):
        super().__init__()
        self.inside, self.data, self.count = False, [], 0

    def handle_starttag(self, tag, attrs):
        if tag == "script" and ("id", "bibcouple-map-data") in attrs:
            self.inside = True
            self.count += 1

    def handle_endtag(self, tag):
        if tag == "script":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.data.append(data)


class MapOfTheExample(unittest.TestCase):
    """The example in both forms and with both author keys."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        with open(EXAMPLE, "rb") as f:
            export = f.read()
        # One author whose name holds the characters that could end the page's
        # script element or open markup: they must arrive as text.
        export = export.replace(b"AU Lindqvist, AM", b"AU Lind<q>&vist, AM", 1)
        cls.folders = {}
        for form in ("pairs", "matrix"):
            for key in ("surname", "initials"):
                folder = os.path.join(cls.tmp.name, form + "-" + key)
                os.mkdir(folder)
                Analyse(folder, export, "--author-key", key, *(["--pairs"] if form == "pairs" else []))
                cls.folders[(form, key)] = folder
                cls.account = Run(folder, "map").stdout.decode()

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def Json(self, folder):
        with open(os.path.join(folder, "map.json"), encoding="utf-8") as f:
            return json.load(f)

    def test_map_json_passes_vosviewer_checks_and_holds_the_coupling(self):
        for (form, key), folder in self.folders.items():
            with self.subTest(form=form, key=key):
                doc = self.Json(folder)
                VosviewerOnlineChecks(self, doc)
                items, links = doc["network"]["items"], doc["network"]["links"]
                words = Words(folder)
                # Every coupled author, in words order, labelled by its key.
                pairs = Pairs(folder) if form == "pairs" else None
                self.assertEqual([i["id"] for i in items], list(range(1, len(items) + 1)))
                self.assertTrue(set(i["label"] for i in items) <= set(words))
                self.assertIn("LIND<Q>&VIST" + (" AM" if key == "initials" else ""),
                              [i["label"] for i in items])
                if pairs is not None:
                    index = {w: k for k, w in enumerate(words)}
                    got = {(index[items[l["source_id"] - 1]["label"]],
                            index[items[l["target_id"] - 1]["label"]]): l["strength"] for l in links}
                    self.assertEqual(got, {k: v[1] for k, v in pairs.items()})
                # Clusters numbered by size, largest first; weights consistent.
                sizes = [sum(1 for i in items if i["cluster"] == k)
                         for k in range(1, len(doc["network"]["clusters"]) + 1)]
                self.assertEqual(sizes, sorted(sizes, reverse=True))
                self.assertTrue(all(s > 0 for s in sizes))
                for i in items:
                    strength = sum(l["strength"] for l in links if i["id"] in (l["source_id"], l["target_id"]))
                    self.assertAlmostEqual(i["weights"]["Total link strength"], strength, places=3)
                    self.assertGreaterEqual(i["weights"]["Records"], 1)
                    self.assertGreater(i["weights"]["Citations"], 0)
                    self.assertTrue(2000 <= i["scores"]["Avg. pub. year"] <= 2030)
                settings = doc["info"]["description"]
                self.assertIn("Form:</b> " + form, settings)
                self.assertIn("surname and initials" if key == "initials" else "surname<", settings)

    def test_both_forms_give_the_same_map(self):
        for key in ("surname", "initials"):
            a = self.Json(self.folders[("pairs", key)])
            b = self.Json(self.folders[("matrix", key)])
            self.assertEqual(a["network"], b["network"])

    def test_same_options_same_bytes(self):
        folder = self.folders[("pairs", "initials")]
        before = Bytes(folder, MAP_FILES)
        Run(folder, "map", "--seed", "1")
        for n in MAP_FILES:
            with open(os.path.join(folder, n), "rb") as f:
                self.assertEqual(f.read(), before[n], n)
        self.assertFalse([n for n in os.listdir(folder) if ".tmp-" in n])

    def test_vosviewer_map_and_network_files_agree_with_the_json(self):
        for folder in self.folders.values():
            doc = self.Json(folder)
            rows, header = ReadMapFile(os.path.join(folder, "vosviewer-map.txt"))
            self.assertEqual(header[:5], ["id", "label", "x", "y", "cluster"])
            self.assertIn("weight<Citations>", header)
            self.assertIn("weight<Total link strength>", header)
            self.assertEqual(len(rows), len(doc["network"]["items"]))
            for row, item in zip(rows, doc["network"]["items"]):
                self.assertEqual(int(row["id"]), item["id"])
                self.assertEqual(row["label"], item["label"])
                self.assertEqual((float(row["x"]), float(row["y"])), (item["x"], item["y"]))
                self.assertEqual(int(row["cluster"]), item["cluster"])
                self.assertEqual(int(row["weight<Citations>"]), item["weights"]["Citations"])
            links = ReadNetworkFile(os.path.join(folder, "vosviewer-network.txt"))
            self.assertEqual(links, [(l["source_id"], l["target_id"], l["strength"])
                                     for l in doc["network"]["links"]])

    def test_gexf_read_by_networkx(self):
        folder = self.folders[("pairs", "surname")]
        doc = self.Json(folder)
        g = networkx.read_gexf(os.path.join(folder, "coupling.gexf"), version="1.3")
        self.assertFalse(g.is_directed())
        self.assertEqual(g.number_of_nodes(), len(doc["network"]["items"]))
        self.assertEqual(g.number_of_edges(), len(doc["network"]["links"]))
        pairs = Pairs(folder)
        words = {w: k for k, w in enumerate(Words(folder))}
        for item in doc["network"]["items"]:
            node = g.nodes[str(item["id"])]
            self.assertEqual(node["label"], item["label"])
            self.assertEqual(node["cluster"], item["cluster"])
            self.assertEqual(node["citations"], item["weights"]["Citations"])
            self.assertEqual(node["records"], item["weights"]["Records"])
            self.assertAlmostEqual(node["avg. pub. year"], item["scores"]["Avg. pub. year"])
            self.assertIn("position", node["viz"])
            self.assertIn("color", node["viz"])
            self.assertGreater(node["viz"]["size"], 0)
        for u, v, data in g.edges(data=True):
            a = words[g.nodes[u]["label"]]
            b = words[g.nodes[v]["label"]]
            coocc, cosine = pairs[tuple(sorted((a, b)))]
            self.assertEqual(data["weight"], cosine)
            self.assertEqual(data["co-occurrence"], coocc)
        # One colour per cluster, the page's colours.
        colours = {}
        for _, node in g.nodes(data=True):
            c = node["viz"]["color"]
            colours.setdefault(node["cluster"], set()).add((c["r"], c["g"], c["b"]))
        self.assertTrue(all(len(c) == 1 for c in colours.values()))

    def test_page_holds_the_map_safely(self):
        folder = self.folders[("pairs", "surname")]
        with open(os.path.join(folder, "map.html"), encoding="utf-8") as f:
            page = f.read()
        parser = PageData()
        parser.feed(page)
        self.assertEqual(parser.count, 1)
        text = "".join(parser.data)
        self.assertNotIn("<", text)
        self.assertNotIn("&", text)
        data = json.loads(text)
        self.assertEqual(data["map"], self.Json(folder))
        self.assertEqual(len(data["cluster_colors"]), len(data["map"]["network"]["clusters"]))
        self.assertTrue(all(len(c) == 7 and c[0] == "#" for c in data["cluster_colors"]))
        self.assertIn(["Form", "pairs"], data["settings"])
        self.assertTrue(any(label == "Selection" for label, _ in data["settings"]))
        self.assertIn("LIND<Q>&VIST", [i["label"] for i in data["map"]["network"]["items"]])
        self.assertNotIn("@BIBCOUPLE_MAP_DATA@", page)

    def test_svg_names_the_largest_author_and_every_cluster(self):
        folder = self.folders[("pairs", "surname")]
        doc = self.Json(folder)
        import xml.etree.ElementTree as ET
        svg = ET.parse(os.path.join(folder, "map.svg")).getroot()
        texts = [t.text for t in svg.iter("{http://www.w3.org/2000/svg}text")]
        largest = max(doc["network"]["items"], key=lambda i: i["weights"]["Citations"])
        self.assertIn(largest["label"], texts)
        for k in range(1, len(doc["network"]["clusters"]) + 1):
            self.assertTrue(any(t and t.startswith("Cluster %d (" % k) for t in texts))
        circles = [c for c in svg.iter("{http://www.w3.org/2000/svg}circle")]
        self.assertGreaterEqual(len(circles), len(doc["network"]["items"]))


class Selection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.folder = os.path.join(cls.tmp.name, "run")
        os.mkdir(cls.folder)
        with open(EXAMPLE, "rb") as f:
            Analyse(cls.folder, f.read(), "--pairs")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_top_and_min_strength(self):
        words = Words(self.folder)
        pairs = Pairs(self.folder)
        for top, least in ((5, 0.0), (0, 0.2), (4, 0.3)):
            with self.subTest(top=top, least=least):
                out = Run(self.folder, "map", "--top", str(top), "--min-strength", str(least))
                doc = Json(os.path.join(self.folder, "map.json"))
                strength = [0.0] * len(words)
                for (a, b), (_, cosine) in pairs.items():
                    if cosine >= least:
                        strength[a] += cosine
                        strength[b] += cosine
                coupled = [i for i in range(len(words)) if strength[i] > 0]
                ranked = sorted(coupled, key=lambda i: (-strength[i], i))
                chosen = sorted(ranked[:top] if top else ranked)
                self.assertEqual([i["label"] for i in doc["network"]["items"]],
                                 [words[i] for i in chosen])
                self.assertTrue(all(l["strength"] >= least for l in doc["network"]["links"]))
                wanted = {(chosen.index(a) + 1, chosen.index(b) + 1)
                          for (a, b), (_, c) in pairs.items()
                          if c >= least and a in chosen and b in chosen}
                self.assertEqual({(l["source_id"], l["target_id"]) for l in doc["network"]["links"]},
                                 wanted)
                # The selection is written down in every file that has room.
                rule = ("%d of %d authors" % (top, len(words)) if top
                        else "all %d coupled authors of %d" % (len(coupled), len(words)))
                self.assertIn(rule, out.stdout.decode())
                self.assertIn(rule, doc["info"]["description"])
                for name in ("map.svg", "map.html", "coupling.gexf"):
                    with open(os.path.join(self.folder, name), encoding="utf-8") as f:
                        self.assertIn(rule, f.read(), name)

    def test_errors(self):
        with tempfile.TemporaryDirectory() as empty:
            r = Run(empty, "map", check=False)
            self.assertEqual(r.returncode, 2)
            self.assertEqual(len(r.stderr.decode().splitlines()), 1)
        # The last run did not finish (the no-reference stop; a run whose end
        # was never recorded), or its analysis is not whole: nothing written.
        with open(EXAMPLE, "rb") as f:
            export = f.read()
        cases = [
            (["--min-citations", "99"], None, None, 5, "did not finish: it stopped"),
            (["--min-citations", "1"], "outcome=finished", "outcome=running", 5,
             "did not finish: it started"),
            (["--min-citations", "1", "--pairs"], None, "pairs.dbf", 2, "no pairs.dbf"),
        ]
        for args, old, new, status, text in cases:
            with self.subTest(args=args, change=new), tempfile.TemporaryDirectory() as folder:
                with open(os.path.join(folder, "data.txt"), "wb") as f:
                    f.write(export)
                Run(folder, *args, check=False)
                record = os.path.join(folder, "bibcouple-run.txt")
                if old:
                    with open(record, encoding="utf-8") as f:
                        text_of_record = f.read()
                    with open(record, "w", encoding="utf-8") as f:
                        f.write(text_of_record.replace(old, new))
                elif new:
                    os.remove(os.path.join(folder, new))
                r = Run(folder, "map", check=False)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(text, r.stderr.decode())
                self.assertEqual(len(r.stderr.decode().splitlines()), 1)
                self.assertFalse(any(n in os.listdir(folder) for n in MAP_FILES))
        with tempfile.TemporaryDirectory() as two:
            # Two records, one author each, sharing their references.
            record = ("PT J\r\nAU Author{0}, A\r\nAF Author{0}, A\r\nTI Title {0}\r\nSO JOURNAL\r\n"
                      "PY 2020\r\nCR Smith J, 2000, J X, V1, P1\r\n   Jones K, 2001, J Y, V2, P2\r\n"
                      "NR 2\r\nUT WOS:00000000000000{0}\r\nER\r\n\r\n")
            export = "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n" + record.format(1) + \
                record.format(2) + "EF\r\n"
            Analyse(two, export.encode(), "--pairs")
            r = Run(two, "map", check=False)
            self.assertEqual(r.returncode, 2)
            self.assertIn("fewer than 3 coupled authors", r.stderr.decode())
        cases = [
            (["--top", "-1"], 2, "--top"),
            (["--min-strength", "2"], 2, "--min-strength"),
            (["--resolution", "0"], 2, "--resolution"),
            (["--seed", "x"], 2, "--seed"),
            (["--colour", "red"], 2, "unknown option"),
            (["--top"], 2, "needs a value"),
        ]
        before = {n: os.path.exists(os.path.join(self.folder, n)) for n in MAP_FILES}
        for args, status, text in cases:
            with self.subTest(args=args):
                r = Run(self.folder, "map", *args, check=False)
                self.assertEqual(r.returncode, status)
                self.assertIn(text, r.stderr.decode())
                self.assertEqual(len(r.stderr.decode().splitlines()), 1)
        self.assertEqual(before, {n: os.path.exists(os.path.join(self.folder, n)) for n in MAP_FILES})

    def test_a_stop_while_clustering_leaves_the_folder_as_it_was(self):
        """SIGTERM or Ctrl-C as Leiden begins (sent by stop_in_leiden,
        preloaded in front of igraph): 128 + the signal, one line, and the
        folder as it was, an earlier map whole and no file left under a
        temporary name."""
        if not STOP_IN_LEIDEN:
            self.skipTest("BIB_STOP_IN_LEIDEN names no stop_in_leiden library (ctest sets it)")
        with tempfile.TemporaryDirectory() as tmp:
            for signal, earlier_map in ((15, False), (2, True)):
                with self.subTest(signal=signal, earlier_map=earlier_map):
                    folder = os.path.join(tmp, str(signal))
                    shutil.copytree(self.folder, folder)
                    if earlier_map:
                        Run(folder, "map")
                    names = sorted(os.listdir(folder))
                    before = Bytes(folder, names)
                    env = dict(os.environ, LD_PRELOAD=STOP_IN_LEIDEN, BIB_STOP_SIGNAL=str(signal),
                               ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                               ":verify_asan_link_order=0")
                    r = subprocess.run([BINARY, "-C", folder, "map", "--seed", "7"], env=env,
                                       capture_output=True, timeout=600)
                    self.assertEqual(r.returncode, 128 + signal, r.stderr)
                    self.assertEqual(r.stderr, b"bibcouple: map: interrupted; no map written\n")
                    self.assertEqual(r.stdout, b"")
                    self.assertEqual(names, sorted(os.listdir(folder)))
                    self.assertEqual(before, Bytes(folder, names))

    def test_a_resolution_no_author_gains_at_ends(self):
        """At a resolution where no author gains by joining another, Leiden
        changes nothing: every author is a cluster of its own."""
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "run")
            shutil.copytree(self.folder, folder)
            r = subprocess.run([BINARY, "-C", folder, "map", "--resolution", "1000"],
                               capture_output=True, timeout=600)
            self.assertEqual(r.returncode, 0, r.stderr)
            items = Json(os.path.join(folder, "map.json"))["network"]["items"]
            self.assertEqual(sorted(i["cluster"] for i in items), list(range(1, len(items) + 1)))

    def test_export_takes_the_map_and_refuses_one_of_another_run(self):
        import sqlite3
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "run")
            shutil.copytree(self.folder, folder)
            Run(folder, "map", "--top", "6")
            doc = Json(os.path.join(folder, "map.json"))
            db = os.path.join(tmp, "results.sqlite")
            Run(folder, "export", "--sqlite", db)
            con = sqlite3.connect(db)
            rows = con.execute("SELECT key, cluster, x, y FROM map").fetchall()
            self.assertEqual(rows, [(i["label"], i["cluster"], i["x"], i["y"])
                                    for i in doc["network"]["items"]])
            self.assertEqual(con.execute("SELECT count(*) FROM map JOIN words ON key = word").fetchone()[0], 6)
            con.close()
            # The analysis made again with the other author key: the map is not its.
            Run(folder, "--threshold", "0", "--pairs", "--author-key", "initials")
            r = Run(folder, "export", "--csv", os.path.join(tmp, "csv"), check=False)
            self.assertEqual(r.returncode, 2)
            self.assertIn("another run", r.stderr.decode())
            self.assertFalse(os.path.exists(os.path.join(tmp, "csv")))

    def test_a_file_that_cannot_be_written_leaves_the_old_map(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(tmp, "run")
            shutil.copytree(self.folder, folder)
            Run(folder, "map")
            before = Bytes(folder, MAP_FILES)
            # The folder unwritable for the user who runs the map.
            os.chmod(tmp, 0o755)
            os.chmod(folder, 0o555)
            try:
                if os.geteuid() == 0:
                    cmd = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
                else:
                    cmd = []
                r = subprocess.run(cmd + [BINARY, "-C", folder, "map", "--seed", "7"],
                                   capture_output=True)
            finally:
                os.chmod(folder, 0o755)
            self.assertEqual(r.returncode, 1, r.stderr)
            self.assertIn("cannot write", r.stderr.decode())
            self.assertEqual(before, Bytes(folder, MAP_FILES))
            self.assertFalse([n for n in os.listdir(folder) if ".tmp-" in n])


class TheRunsChoices(unittest.TestCase):
    """The map follows the run that made the folder: an author's Records and
    average year count the records the coupling took (one with no cited
    reference left, or with more authors than --max-authors, does not count),
    and every file names the run's settings."""

    # Five records: Alpha's third has no cited reference; the fourth has four
    # authors. (authors, year, references)
    RECORDS = [
        (["Alpha, A", "Beta, B"], 2010, ["R1", "R2"]),
        (["Alpha, A", "Gamma, C"], 2012, ["R1", "R3"]),
        (["Alpha, A"], 2020, []),
        (["Beta, B", "Gamma, C", "Delta, D", "Alpha, A"], 2016, ["R2", "R3"]),
        (["Delta, D", "Gamma, C", "Epsilon, E"], 2014, ["R1", "R2"]),
    ]

    @classmethod
    def Export(cls):
        out = "FN Clarivate Analytics Web of Science\r\nVR 1.0\r\n"
        for n, (authors, year, refs) in enumerate(cls.RECORDS, 1):
            out += "PT J\r\nAU " + "\r\n   ".join(authors) + "\r\n"
            out += "TI Title %d\r\nSO JOURNAL\r\nPY %d\r\n" % (n, year)
            if refs:
                out += "CR " + "\r\n   ".join("%s J, 2000, J X, V1, P%d" % (r, k)
                                                for k, r in enumerate(refs)) + "\r\n"
            out += "NR %d\r\nUT WOS:00000000000000%d\r\nER\r\n\r\n" % (len(refs), n)
        return (out + "EF\r\n").encode()

    def test_records_and_years_follow_the_choice_and_every_file_names_it(self):
        # label: (records, average year) per run.
        classic = {"ALPHA": (3, (2010 + 2012 + 2016) / 3), "BETA": (2, 2013), "GAMMA": (3, 2014),
                   "DELTA": (2, 2015), "EPSILON": (1, 2014)}
        at_most_three = {"ALPHA": (2, 2011), "BETA": (1, 2010), "GAMMA": (2, 2013),
                         "DELTA": (1, 2014), "EPSILON": (1, 2014)}
        cases = [
            # analysis arguments, authors of the map, settings every file names
            (["--threshold", "0"], classic,
             ["Threshold: 0.0 %", "Cut-off: 0 occurrences", "Form: matrix", "Author key: surname"]),
            (["--min-citations", "2", "--pairs", "--max-authors", "3"], at_most_three,
             ["Minimum citations: 2", "Cut-off: 1 occurrence", "Form: pairs",
              "Records left out: 1 with more than 3 authors"]),
            (["--min-citations", "1", "--min-records", "2", "--coauthored", "skip",
              "--author-key", "initials"],
             {k + " " + i: classic[k] for k, i in (("ALPHA", "A"), ("BETA", "B"), ("GAMMA", "C"),
                                                   ("DELTA", "D"))},
             ["Author key: surname and initials", "Authors: 4 of 5 with at least 2 records",
              "Co-authored records: not coupling their authors"]),
            # A run on the console keeps no record: its threshold is not known.
            ([], classic, ["Threshold: not recorded", "Form: matrix", "Author key: surname"]),
        ]
        for args, authors, settings in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as folder:
                with open(os.path.join(folder, "data.txt"), "wb") as f:
                    f.write(self.Export())
                subprocess.run([BINARY, "-C", folder, *args], stdin=subprocess.DEVNULL,
                               capture_output=True, check=True)
                Run(folder, "map")
                doc = Json(os.path.join(folder, "map.json"))
                got = {i["label"]: (i["weights"]["Records"], i["scores"]["Avg. pub. year"])
                       for i in doc["network"]["items"]}
                self.assertEqual(got.keys(), authors.keys())
                for label, (records, year) in authors.items():
                    self.assertEqual(got[label][0], records, label)
                    self.assertAlmostEqual(got[label][1], year, places=2, msg=label)
                texts = {"map.json": doc["info"]["description"].replace("<b>", "").replace("</b>", "")}
                for name in ("coupling.gexf", "map.svg", "map.html"):
                    with open(os.path.join(folder, name), encoding="utf-8") as f:
                        texts[name] = f.read()
                data = PageData()
                data.feed(texts["map.html"])
                texts["map.html"] = "\n".join(
                    "%s: %s" % (k, v) for k, v in json.loads("".join(data.data))["settings"])
                for name, text in texts.items():
                    for setting in settings:
                        self.assertIn(setting, text, name)
                    if "--max-authors" not in args:
                        self.assertNotIn("Records left out", text, name)


class PlantedFields(unittest.TestCase):
    """A generated study with planted fields: the clusters find them, their
    modularity is that of python-igraph's Leiden on the same links, and the
    layout gives each its region."""

    FIELDS = 5

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.folder = cls.tmp.name
        truth = os.path.join(cls.folder, "fields.tsv")
        subprocess.run([sys.executable, GEN_WOS, "--records", "1500", "--surnames", "300",
                        "--seed", "2", "--fields", str(cls.FIELDS), "--fields-out", truth,
                        "-o", os.path.join(cls.folder, "data.txt")], check=True)
        Run(cls.folder, "--threshold", "0", "--pairs")
        Run(cls.folder, "map", "--top", "0")
        with open(os.path.join(cls.folder, "map.json"), encoding="utf-8") as f:
            cls.doc = json.load(f)
        with open(truth, encoding="utf-8") as f:
            cls.truth = dict((k, int(v)) for k, v in (line.rstrip("\n").split("\t") for line in f))

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_modularity_within_one_percent_of_python_igraph(self):
        g = igraph.Graph.Read_Pajek(os.path.join(self.folder, "coupling.net"))
        words = Words(self.folder)
        cluster = {i["label"]: i["cluster"] for i in self.doc["network"]["items"]}
        # Vertices without a link (not on the map) add nothing to modularity.
        membership = [cluster.get(w, 0) for w in words]
        ours = g.modularity(membership, weights="weight", resolution=1)
        theirs = max(
            g.modularity(g.community_leiden(objective_function="modularity", weights="weight",
                                             resolution_parameter=1, n_iterations=-1).membership,
                         weights="weight", resolution=1)
            for _ in range(5))
        self.assertGreaterEqual(ours, 0.99 * theirs, (ours, theirs))
        self.assertIn("Modularity:</b> %.4f" % ours, self.doc["info"]["description"])

    def test_planted_fields_found(self):
        items = [i for i in self.doc["network"]["items"] if i["label"] in self.truth]
        self.assertGreater(len(items), 0.9 * len(self.doc["network"]["items"]))
        found = [i["cluster"] for i in items]
        planted = [self.truth[i["label"]] for i in items]
        self.assertEqual(len(self.doc["network"]["clusters"]), self.FIELDS)
        self.assertGreater(igraph.compare_communities(found, planted, method="nmi"), 0.9)

    def test_clusters_are_regions(self):
        items = self.doc["network"]["items"]
        near = far = 0.0
        n_near = n_far = 0
        for a in range(len(items)):
            for b in range(a + 1, len(items)):
                d = math.dist((items[a]["x"], items[a]["y"]), (items[b]["x"], items[b]["y"]))
                if items[a]["cluster"] == items[b]["cluster"]:
                    near, n_near = near + d, n_near + 1
                else:
                    far, n_far = far + d, n_far + 1
        self.assertLess(near / n_near, 0.5 * far / n_far)
        # Each item sits closer to its own cluster's centre than to any other.
        centre = {}
        for i in items:
            c = centre.setdefault(i["cluster"], [0.0, 0.0, 0])
            c[0] += i["x"]
            c[1] += i["y"]
            c[2] += 1
        centre = {k: (x / n, y / n) for k, (x, y, n) in centre.items()}
        nearest = sum(1 for i in items
                      if min(centre, key=lambda k: math.dist(centre[k], (i["x"], i["y"]))) == i["cluster"])
        self.assertGreater(nearest, 0.95 * len(items))


if __name__ == "__main__":
    unittest.main(verbosity=1)
