#!/usr/bin/env python3
"""tools/pajek-bridge on network files written byte for byte as the program
writes them: what igraph and networkx read back from its GraphML and Pajek
outputs, the picture it draws, and how it turns down damaged files.

Run with Debian's interpreter, which sees python3-igraph, python3-networkx
and python3-matplotlib:  /usr/bin/python3 tests/tools/test_pajek_bridge.py
"""

import contextlib
import importlib.machinery
import importlib.util
import io
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

import igraph
import matplotlib.image
import networkx

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BRIDGE = os.path.join(ROOT, "tools", "pajek-bridge")


def LoadBridge():
    """The command as a module, so that main() can run in this process."""
    sys.dont_write_bytecode = True  # no cache file beside the command
    loader = importlib.machinery.SourceFileLoader("pajek_bridge", BRIDGE)
    module = importlib.util.module_from_spec(
        importlib.util.spec_from_loader("pajek_bridge", loader))
    loader.exec_module(module)
    return module


bridge = LoadBridge()

# The worked example: Doe and Smith, co-occurrence 3, cosine 0.948683.
WORKED = {
    "coocc.dat": (b'\r\n*Vertices 2\r\n1 "Doe"\r\n2 "Smith"\r\n*Matrix\r\n'
                  b"     0      3 \r\n     3      0 \r\n\x1a"),
    "cosine.dat": (b"\r\n*Vertices 2\r\n"
                   b'1 "Doe" 0.0 0.0 0.0  x_fact 0.693147 y_fact 0.693147\r\n'
                   b'2 "Smith" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612\r\n'
                   b"*Matrix \r\n0.000000 0.948683 \r\n0.948683 0.000000 \x1a"),
}


def Captured(*lines):
    """Lines as line output captures them: CR LF before each, 0x1A at the end."""
    return b"".join(b"\r\n" + line for line in lines) + b"\x1a"


# Five authors from the reference rows (columns Adams, Baker, Evans, Muller,
# Pena) 2 1 0 0 1, 1 1 0 0 0, 0 1 0 1 0, 0 0 0 1 0, 0 0 3 0 0: Evans shares no
# reference (a zero row), Pena has a total of 1 (size 0). Muller's label is
# UTF-8, Pena's a Latin-1 byte.
FIVE = {
    "coocc.dat": Captured(
        b"*Vertices 5",
        b'1 "Adams"', b'2 "Baker"', b'3 "Evans"', b'4 "M\xc3\xbcller"',
        b'5 "Pe\xf1a"',
        b"*Matrix",
        b"     0      3      0      0      2 ",
        b"     3      0      0      1      1 ",
        b"     0      0      0      0      0 ",
        b"     0      1      0      0      0 ",
        b"     2      1      0      0      0 ",
        b""),
    "cosine.dat": Captured(
        b"*Vertices 5",
        b'1 "Adams" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612',
        b'2 "Baker" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612',
        b'3 "Evans" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612',
        b'4 "M\xc3\xbcller" 0.0 0.0 0.0  x_fact 0.693147 y_fact 0.693147',
        b'5 "Pe\xf1a" 0.0 0.0 0.0  x_fact 0.000000 y_fact 0.000000',
        b"*Matrix ",
        b"0.000000 0.774597 0.000000 0.000000 0.894427 ",
        b"0.774597 0.000000 0.000000 0.408248 0.577350 ",
        b"0.000000 0.000000 0.000000 0.000000 0.000000 ",
        b"0.000000 0.408248 0.000000 0.000000 0.000000 ",
        b"0.894427 0.577350 0.000000 0.000000 0.000000 "),
}

# What each fixture must come out as: (label, size) per vertex and
# {(label, label): (cosine, co-occurrence)} per edge.
EXPECTED = {
    "worked": (WORKED,
               [("Doe", 0.693147), ("Smith", 1.098612)],
               {("Doe", "Smith"): (0.948683, 3)}),
    "five": (FIVE,
             [("Adams", 1.098612), ("Baker", 1.098612), ("Evans", 1.098612),
              ("M\u00fcller", 0.693147), ("Pe\u00f1a", 0.0)],
             {("Adams", "Baker"): (0.774597, 3), ("Adams", "Pe\u00f1a"): (0.894427, 2),
              ("Baker", "M\u00fcller"): (0.408248, 1),
              ("Baker", "Pe\u00f1a"): (0.577350, 1)}),
}


def WriteFiles(folder, files):
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as stream:
            stream.write(data)


def RunInProcess(args):
    """The bridge's main() with its exit code, standard output and errors."""
    out, err = io.StringIO(), io.StringIO()
    with contextlib.redirect_stdout(out), contextlib.redirect_stderr(err):
        try:
            code = bridge.main(args)
        except SystemExit as stop:  # usage errors
            code = stop.code
    return code, out.getvalue(), err.getvalue()


def PngChunks(data):
    """The chunks of a PNG file, each CRC checked."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise AssertionError("no PNG signature")
    chunks, at = [], 8
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise AssertionError(f"bad CRC in chunk {kind!r}")
        chunks.append((kind, body))
        at += 12 + length
    return chunks


def PngSize(data):
    kind, body = PngChunks(data)[0]
    assert kind == b"IHDR", kind
    return struct.unpack(">II", body[:8])


class BridgeOutputsTest(unittest.TestCase):
    """The outputs of one run of the command per fixture, read back."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.runs = {}
        for name, (files, _, _) in EXPECTED.items():
            folder = os.path.join(cls.scratch.name, name)
            os.mkdir(folder)
            WriteFiles(folder, files)
            result = subprocess.run(
                [BRIDGE, "--dir", folder, "--graphml", "out.graphml",
                 "--pajek", "out.net", "--png", "out.png"],
                cwd=folder, capture_output=True, text=True)
            cls.runs[name] = (folder, result)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def Output(self, name, file_name):
        folder, result = self.runs[name]
        self.assertEqual(result.returncode, 0, result.stderr)
        return os.path.join(folder, file_name)

    def CheckGraph(self, what, labels, sizes, edges, want_vertices, want_edges):
        self.assertEqual(labels, [label for label, _ in want_vertices], what)
        if sizes is not None:
            for got, (label, size) in zip(sizes, want_vertices):
                self.assertAlmostEqual(got, size, places=6, msg=f"{what} {label}")
        self.assertEqual(set(edges), set(want_edges), what)
        for pair, (weight, coupling) in edges.items():
            self.assertAlmostEqual(weight, want_edges[pair][0], places=6, msg=what)
            if coupling is not None:
                self.assertEqual(coupling, want_edges[pair][1], what)

    def testGraphmlReadsBackInNetworkxAndIgraph(self):
        for name, (_, vertices, edges) in EXPECTED.items():
            path = self.Output(name, "out.graphml")
            g = networkx.read_graphml(path)
            self.assertFalse(g.is_directed())
            label = networkx.get_node_attributes(g, "label")
            self.CheckGraph(
                f"{name} networkx", [label[v] for v in g.nodes],
                [g.nodes[v]["size"] for v in g.nodes],
                {tuple(sorted((label[a], label[b]), key=[l for l, _ in vertices].index)):
                 (d["weight"], d["coupling"]) for a, b, d in g.edges(data=True)},
                vertices, edges)
            for _, _, d in g.edges(data=True):
                self.assertIsInstance(d["coupling"], int)

            h = igraph.Graph.Read_GraphML(path)
            self.assertFalse(h.is_directed())
            self.CheckGraph(
                f"{name} igraph", h.vs["label"], h.vs["size"],
                {(h.vs[e.source]["label"], h.vs[e.target]["label"]):
                 (e["weight"], int(e["coupling"])) for e in h.es},
                vertices, edges)

    def testPajekNetIsCleanAndReadsBack(self):
        for name, (_, vertices, edges) in EXPECTED.items():
            path = self.Output(name, "out.net")
            with open(path, "rb") as stream:
                data = stream.read()
            self.assertTrue(data.startswith(b"*Vertices %d\r\n" % len(vertices)), name)
            self.assertNotIn(b"\x1a", data, name)
            self.assertIn(b"\r\n*Edges\r\n", data, name)

            g = igraph.Graph.Read_Pajek(path)
            self.assertFalse(g.is_directed())
            self.CheckGraph(
                f"{name} igraph", g.vs["name"], None,
                {(g.vs[e.source]["name"], g.vs[e.target]["name"]): (e["weight"], None)
                 for e in g.es},
                vertices, edges)
            h = networkx.read_pajek(path)
            self.assertEqual(list(h.nodes), [label for label, _ in vertices], name)
            self.assertEqual(h.number_of_edges(), len(edges), name)

    def testPngIsARealPictureOfTheDefaultSize(self):
        for name in EXPECTED:
            with open(self.Output(name, "out.png"), "rb") as stream:
                data = stream.read()
            self.assertEqual(PngSize(data), (1600, 1200), name)
            self.assertEqual(PngChunks(data)[-1][0], b"IEND", name)
            pixels = matplotlib.image.imread(io.BytesIO(data), format="png")
            self.assertEqual(pixels.shape[:2], (1200, 1600), name)
            self.assertLess(pixels[..., :3].min(), 0.5, f"{name}: nothing drawn")

    def testTheSameFilesGiveTheSamePicture(self):
        # A second run, in this process, against the command's run above.
        folder, _ = self.runs["five"]
        with tempfile.TemporaryDirectory() as other:
            again = os.path.join(other, "again.png")
            code, _, err = RunInProcess(["--dir", folder, "--png", again])
            self.assertEqual(code, 0, err)
            with open(again, "rb") as a, open(self.Output("five", "out.png"), "rb") as b:
                self.assertEqual(a.read(), b.read())


class DrawingOptionsTest(unittest.TestCase):
    def testFloorDecidesWhichEdgesAreDrawn(self):
        # The default floor is the mean of the positive cosines; an edge at
        # the floor is drawn, so two equally coupled authors get their edge.
        cases = [
            ("worked", [], "1 of 1 edge drawn (cosine >= 0.948683)"),
            ("five", [], "2 of 4 edges drawn (cosine >= 0.663656)"),
            ("five", ["--floor", "0.5"], "3 of 4 edges drawn"),
            ("five", ["--floor", "0.894427"], "1 of 4 edges drawn"),
            ("five", ["--floor", "0.95"], "0 of 4 edges drawn"),
            ("five", ["--floor", "0"], "4 of 4 edges drawn"),
        ]
        for name, extra, want in cases:
            with self.subTest(name=name, extra=extra), \
                    tempfile.TemporaryDirectory() as folder:
                WriteFiles(folder, EXPECTED[name][0])
                code, out, err = RunInProcess(
                    ["--dir", folder, "--png", os.path.join(folder, "m.png"),
                     "--size", "400x300"] + extra)
                self.assertEqual(code, 0, err)
                self.assertIn(want, out)

    def testSizeSetsThePixels(self):
        # 113x115 is a size whose inches at 100 dots per inch round down.
        for size, want in [("801x599", (801, 599)), ("113x115", (113, 115))]:
            with self.subTest(size=size), tempfile.TemporaryDirectory() as folder:
                WriteFiles(folder, FIVE)
                png = os.path.join(folder, "m.png")
                code, _, err = RunInProcess(["--dir", folder, "--png", png,
                                             "--size", size])
                self.assertEqual(code, 0, err)
                with open(png, "rb") as stream:
                    self.assertEqual(PngSize(stream.read()), want)

    def testBadOptionsAreUsageErrors(self):
        for args in (["--size", "0x10"], ["--size", "1600*1200"],
                     ["--size", "99x100"], ["--floor", "high"], ["--floor", "nan"],
                     ["--colour", "red"]):
            with self.subTest(args=args):
                code, _, err = RunInProcess(args)
                self.assertEqual(code, 2)
                self.assertIn("pajek-bridge: error:", err)


class VertexTest(unittest.TestCase):
    def testLabelsReachTheReadersIntact(self):
        # Label bytes as the surname cleaning may leave them: XML's special
        # characters, Latin-1 and UTF-8 letters, an empty label, a control byte.
        cases = [(b"Smith&jones", "Smith&jones"), (b"A<b>c", "A<b>c"),
                 (b"Pe\xf1a", "Pe\u00f1a"), (b"M\xc3\xbcller", "M\u00fcller"),
                 (b"", ""), (b"Ctl\x01x", "Ctl\ufffdx")]
        for raw, text in cases:
            with self.subTest(raw=raw), tempfile.TemporaryDirectory() as folder:
                WriteFiles(folder, {name: data.replace(b'"Doe"', b'"' + raw + b'"')
                                    for name, data in WORKED.items()})
                graphml, net = (os.path.join(folder, f) for f in ("g.graphml", "g.net"))
                code, _, err = RunInProcess(["--dir", folder, "--graphml", graphml,
                                             "--pajek", net])
                self.assertEqual(code, 0, err)
                g = networkx.read_graphml(graphml)
                # networkx reads an empty data element as no value at all.
                self.assertEqual(g.nodes["n1"].get("label", ""), text)
                self.assertEqual(igraph.Graph.Read_Pajek(net).vs["name"], [text, "Smith"])

    def testSizeWrittenAsAsterisksIsAWarningNotAFailure(self):
        # The logarithm of a total of 0 is written as 27 asterisks when a
        # label finds no surname column; the vertex is kept without a size.
        files = dict(FIVE)
        files["cosine.dat"] = files["cosine.dat"].replace(
            b"x_fact 0.000000 y_fact 0.000000",
            b"x_fact " + b"*" * 27 + b" y_fact " + b"*" * 27)
        with tempfile.TemporaryDirectory() as folder:
            WriteFiles(folder, files)
            out_file = os.path.join(folder, "g.graphml")
            code, _, err = RunInProcess(["--dir", folder, "--graphml", out_file,
                                         "--png", os.path.join(folder, "m.png")])
            self.assertEqual(code, 0, err)
            self.assertIn("warning: cosine.dat line 7: vertex 5 has no size", err)
            g = networkx.read_graphml(out_file)
            self.assertNotIn("size", g.nodes["n5"])
            self.assertEqual(g.nodes["n5"]["label"], "Pe\u00f1a")


def Replace(name, old, new):
    def Change(files):
        files[name] = files[name].replace(old, new, 1)
        assert files[name] != FIVE[name], (name, old)
    return Change


def Edit(name, how):
    def Change(files):
        files[name] = how(files[name])
    return Change


def Remove(name):
    def Change(files):
        del files[name]
    return Change


class MalformedInputTest(unittest.TestCase):
    # Each case damages the five-author files one way; the bridge must stop
    # with exit code 2 and say what is wrong, and write nothing.
    CASES = [
        ("LF line ends", Edit("coocc.dat", lambda d: d.replace(b"\r\n", b"\n")),
         "coocc.dat: the lines end in LF only"),
        ("no leading CR LF", Edit("cosine.dat", lambda d: d[2:]),
         "cosine.dat: does not begin with an empty line"),
        ("cut in the middle", Edit("cosine.dat", lambda d: d[:len(d) // 2]),
         "cosine.dat: no end-of-file byte 0x1A at the end; the file is truncated"),
        ("last matrix line missing",
         Edit("cosine.dat", lambda d: d[:d.rindex(b"\r\n")] + b"\x1a"),
         'cosine.dat: 4 matrix lines after "*Matrix" for 5 vertices; the file is truncated'),
        ("no empty line at the end of coocc.dat",
         Replace("coocc.dat", b" \r\n\x1a", b" \x1a"),
         "coocc.dat: no empty line before the end-of-file byte"),
        ("no matrix", Replace("coocc.dat", b"*Matrix", b"*Matrx"),
         'coocc.dat: no "*Matrix" line'),
        ("vertex count", Replace("coocc.dat", b"*Vertices 5", b"*Vertices 4"),
         'coocc.dat: "*Vertices 4" but 5 vertex lines before "*Matrix"'),
        ("vertex numbers", Replace("coocc.dat", b'2 "Baker"', b'3 "Baker"'),
         "coocc.dat line 4: vertex number 3 where 2 belongs"),
        ("vertex line without size",
         Replace("cosine.dat", b" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612", b""),
         "cosine.dat line 3: expected a vertex line"),
        ("count not right-aligned", Replace("coocc.dat", b"     3 ", b"3      "),
         "coocc.dat line 9: value 2 is \"3      \", not a whole number"),
        ("count too wide", Replace("coocc.dat", b"     3 ", b"****** "),
         "coocc.dat line 9: value 2 is asterisks"),
        ("cosine with five decimals", Replace("cosine.dat", b"0.774597 ", b"0.77460 "),
         'cosine.dat line 9: value 2 is "0.77460", not a number with six decimals'),
        ("cosine above 1", Replace("cosine.dat", b"0.774597 ", b"1.774597 "),
         "cosine.dat line 9: value 2 is 1.774597, but a cosine is at most 1"),
        ("one-sided count", Replace("coocc.dat", b"     3 ", b"     4 "),
         "coocc.dat: the matrix is not symmetric: row 1 column 2 holds 4, row 2 column 1 holds 3"),
        ("labels from another run", Replace("cosine.dat", b'"Baker"', b'"Bakers"'),
         'coocc.dat and cosine.dat differ at vertex 2: "Baker" and "Bakers"'),
        ("cosine 0 where authors are coupled",
         Edit("cosine.dat", lambda d: d.replace(b"0.408248", b"0.000000")),
         "coocc.dat and cosine.dat disagree at row 2 column 4: co-occurrence 1 but cosine 0.000000"),
        ("missing file", Remove("cosine.dat"), "cosine.dat: cannot be read"),
    ]

    def testDamagedFilesAreTurnedDown(self):
        for what, change, message in self.CASES:
            with self.subTest(what), tempfile.TemporaryDirectory() as folder:
                files = dict(FIVE)
                change(files)
                WriteFiles(folder, files)
                graphml = os.path.join(folder, "g.graphml")
                code, out, err = RunInProcess(["--dir", folder, "--graphml", graphml])
                self.assertEqual(code, 2, out)
                self.assertIn(message, err)
                self.assertTrue(err.startswith("pajek-bridge: "), err)
                self.assertFalse(os.path.exists(graphml))

    def testCommandExitsWithTwo(self):
        with tempfile.TemporaryDirectory() as folder:
            WriteFiles(folder, {"coocc.dat": FIVE["coocc.dat"],
                                "cosine.dat": FIVE["cosine.dat"][:100]})
            result = subprocess.run([BRIDGE, "--dir", folder], capture_output=True,
                                    text=True)
            self.assertEqual(result.returncode, 2)
            self.assertIn("cosine.dat: no end-of-file byte 0x1A", result.stderr)


class ExampleRunTest(unittest.TestCase):
    """The bridge on what a whole run of the program leaves for the example
    export: the GraphML holds one vertex per row of words.dbf and one edge per
    positive cell of cosine.dbf above the diagonal, with that cell as weight,
    and the picture is a real image."""

    @classmethod
    def setUpClass(cls):
        binary = os.environ.get("BIB_BINARY")
        if not binary or not os.path.exists(binary):
            raise unittest.SkipTest("BIB_BINARY does not name the built program")
        cls.scratch = tempfile.TemporaryDirectory()
        cls.folder = cls.scratch.name
        with open(os.path.join(ROOT, "examples", "data.txt"), "rb") as stream:
            WriteFiles(cls.folder, {"data.txt": stream.read()})
        subprocess.run([binary], cwd=cls.folder, stdin=subprocess.DEVNULL,
                       capture_output=True, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def testGraphmlAndPictureFollowTheTables(self):
        import dbfread
        words = [r["WORD"].rstrip() for r in
                 dbfread.DBF(os.path.join(self.folder, "words.dbf"), encoding="latin-1")]
        cosine = [list(r.values()) for r in
                  dbfread.DBF(os.path.join(self.folder, "cosine.dbf"), encoding="latin-1")]
        graphml = os.path.join(self.folder, "out.graphml")
        png = os.path.join(self.folder, "out.png")
        result = subprocess.run([BRIDGE, "--dir", self.folder, "--graphml", graphml,
                                 "--png", png, "--size", "800x600"],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stderr)

        g = networkx.read_graphml(graphml)
        labels = [g.nodes[v]["label"] for v in g.nodes]
        self.assertEqual([l.upper() for l in labels], words)
        want = {(labels[i], labels[j]): cosine[i][j]
                for i in range(len(words)) for j in range(i + 1, len(words))
                if cosine[i][j] > 0}
        got = {(g.nodes[a]["label"], g.nodes[b]["label"]): d["weight"]
               for a, b, d in g.edges(data=True)}
        got = {tuple(sorted(k, key=labels.index)): v for k, v in got.items()}
        self.assertEqual(set(got), set(want))
        for pair, weight in want.items():
            self.assertAlmostEqual(got[pair], weight, places=6, msg=str(pair))

        with open(png, "rb") as stream:
            self.assertEqual(PngSize(stream.read()), (800, 600))


if __name__ == "__main__":
    unittest.main()
