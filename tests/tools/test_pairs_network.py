#!/usr/bin/env python3
"""coupling.net of the pairs form as igraph and networkx read it, as it is
(no stripping): the vertices and their labels as words.txt lists the
surnames, and one edge per row of pairs.dbf, weighted with its cosine.

Run with Debian's interpreter, which sees python3-igraph, python3-networkx
and python3-dbfread (it says so in one line and skips when one is missing);
BIB_BINARY names the program:
  BIB_BINARY=build/bibcouple /usr/bin/python3 tests/tools/test_pairs_network.py
"""

import os
import subprocess
import sys
import tempfile
import unittest

try:
    import igraph
    import networkx
    from dbfread import DBF
except ImportError as missing:
    # ctest counts exit code 77 as skipped (SKIP_RETURN_CODE).
    print(f"skipped: {missing.name} is not installed (bash scripts/install-deps.sh test)")
    sys.exit(77)

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BINARY = os.path.abspath(os.environ.get("BIB_BINARY", os.path.join(ROOT, "build", "bibcouple")))


def Label(surname):
    """The label of a vertex: the first letter upper case, the rest lower."""
    return surname[:1].upper() + surname[1:].lower()


class PairsNetwork(unittest.TestCase):
    def Check(self, export):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "data.txt"), "wb") as f:
                f.write(export)
            subprocess.run([BINARY, "--threshold", "0", "--pairs"], cwd=folder, check=True,
                           stdout=subprocess.DEVNULL)
            with open(os.path.join(folder, "words.txt"), "rb") as f:
                words = f.read()
            labels = [Label(words[at:at + 80].decode("latin-1").rstrip())
                      for at in range(0, len(words) - 1, 82)]
            pairs = [(Label(r["A"]), Label(r["B"]), r["COSINE"])
                     for r in DBF(os.path.join(folder, "pairs.dbf"), encoding="latin-1")]
            self.assertGreater(len(pairs), 0)
            net = os.path.join(folder, "coupling.net")

            g = igraph.Graph.Read_Pajek(net)
            self.assertFalse(g.is_directed())
            self.assertEqual(g.vcount(), len(labels))
            self.assertEqual(g.vs["id"], labels)
            self.assertEqual([(g.vs[e.source]["id"], g.vs[e.target]["id"], e["weight"])
                              for e in g.es], pairs)
            # The sizes: the logarithm of each surname's total count.
            self.assertEqual(g.vs["xfact"], g.vs["yfact"])
            self.assertGreaterEqual(min(g.vs["xfact"]), 0)

            h = networkx.read_pajek(net)
            self.assertEqual(h.number_of_nodes(), len(labels))
            self.assertEqual(list(h.nodes), labels)
            self.assertEqual(sorted((a, b, d["weight"]) for a, b, d in h.edges(data=True)),
                             sorted(pairs))

    def test_example(self):
        with open(os.path.join(ROOT, "examples", "data.txt"), "rb") as f:
            self.Check(f.read())

    def test_generated_export(self):
        export = subprocess.run(
            [sys.executable, os.path.join(ROOT, "bench", "gen-wos"), "--records", "300",
             "--surnames", "250", "--seed", "8"], check=True, stdout=subprocess.PIPE).stdout
        self.Check(export)


if __name__ == "__main__":
    unittest.main()
