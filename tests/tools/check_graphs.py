#!/usr/bin/python3
"""networkx judges the graph exports written by corvela_graph_files: it reads
every export of the fixture map with all attributes and counts right, and on
three small networks computes the same betweenness and PageRank as the
scores our exports carry.
    check_graphs.py TOOL FOLDER
"""
import os
import shutil
import subprocess
import sys

import warnings

import networkx as nx
from networkx.readwrite.gexf import GEXF

warnings.simplefilter("ignore", DeprecationWarning)
tool, out = sys.argv[1], sys.argv[2]
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)
subprocess.run([tool, out], check=True)
os.chdir(out)

# Debian's networkx knows GEXF up to 1.2draft; 1.3 keeps the same elements
# under new namespaces, which its reader takes as one more version.
GEXF.versions["1.3"] = {
    "NS_GEXF": "http://gexf.net/1.3",
    "NS_VIZ": "http://gexf.net/1.3/viz",
    "NS_XSI": "http://www.w3.org/2001/XMLSchema-instance",
    "SCHEMALOCATION": "http://gexf.net/1.3 http://gexf.net/1.3/gexf.xsd",
    "VERSION": "1.3",
}

failures = []


def expect(what, got, want):
    if got != want:
        failures.append(f"{what}: got {got!r}, want {want!r}")


def by_label(G):
    return {d["label"]: n for n, d in G.nodes(data=True)}


def edges(G):
    """(source label, target label, kind, arrow) of every edge, sorted."""
    lab = {n: d["label"] for n, d in G.nodes(data=True)}
    return sorted((lab[u][:4], lab[v][:4], d["kind"], d["arrow"]) for u, v, d in G.edges(data=True))


WANT_EDGES = sorted([
    ("Ana ", "Beta", "pix", "fwd"), ("Ana ", "Beta", "pix", "fwd"), ("Cont", "Beta", "ted", "back"),
    ("Cont", "Tele", "outro", "both"), ("Tele", "Cont", "outro", "both"), ("Ana ", "Tele", "ligacao", "none"),
])

for name in ("mapa.graphml", "mapa.gexf"):
    G = nx.read_graphml(name) if name.endswith("graphml") else nx.read_gexf(name)
    expect(f"{name} type", type(G).__name__, "MultiDiGraph")
    expect(f"{name} nodes", G.number_of_nodes(), 4)
    expect(f"{name} edges", G.number_of_edges(), 6)
    expect(f"{name} edges", edges(G), WANT_EDGES)
    ids = by_label(G)
    ana = G.nodes[ids['Ana <&> "Souza"']]
    expect(f"{name} cpf", ana["cpf"], "529.982.247-25")
    expect(f"{name} type", ana["type"], "pessoa")
    expect(f"{name} type_name", ana["type_name"], "Pessoa")
    expect(f"{name} note", ana["note"], "linha 1\nlinha 2")
    expect(f"{name} code", ana["code"], "P-01")
    expect(f"{name} degree", ana["degree"], 3.0)
    beta = G.nodes[ids["Beta Ltda"]]
    if name.endswith("graphml"):
        expect(f"{name} x", (beta["x"], beta["y"]), (-300.5, 40.25))
    else:
        expect(f"{name} position", (beta["viz"]["position"]["x"], beta["viz"]["position"]["y"]), (-300.5, -40.25))
        expect(f"{name} colour", sorted(beta["viz"]["color"]) [:3], ["a", "b", "g"])
    expect(f"{name} pagerank sum", round(sum(d["pagerank"] for _, d in G.nodes(data=True)), 9), 1.0)
    pix = [d for _, _, d in G.edges(data=True) if d["kind"] == "pix"]
    expect(f"{name} values", sorted(d["value"] for d in pix), [7.0, 150.5])
    expect(f"{name} lines", sorted(d["lines"] for d in pix), [0, 2])
    dated = [d for d in pix if d["lines"] == 2][0]
    expect(f"{name} dates", (dated["first_date"], dated["last_date"], dated["grade"], dated["grade_name"]),
           ("2024-01-15", "2024-03-02", "prov", "Provável"))
    if name.endswith("gexf"):
        expect(f"{name} spells", dated["spells"], [("2024-01-15", "2024-01-15"), ("2024-03-02", "2024-03-02")])
    ted = [d for _, _, d in G.edges(data=True) if d["kind"] == "ted"][0]
    expect(f"{name} ted", (ted["value"], ted["count"], ted["kind_name"]), (1e6, 3.0, "TED / DOC"))

for name in ("rede_estrela.graphml", "rede_comunidades.graphml", "rede_ciclo_dirigida.graphml"):
    G = nx.read_graphml(name)
    if "dirigida" not in name:
        G = G.to_undirected()
    btw = nx.betweenness_centrality(G)
    # Without SciPy (which Debian cannot install beside our Boost), PageRank
    # comes from NumPy's eigenvector: exact, not iterated.
    pr = nx.pagerank_numpy(G)
    for n, d in G.nodes(data=True):
        if abs(d["betweenness"] - btw[n]) > 1e-9:
            failures.append(f"{name} node {d['label']}: betweenness {d['betweenness']} != networkx {btw[n]}")
        if abs(d["pagerank"] - pr[n]) > 1e-9:
            failures.append(f"{name} node {d['label']}: pagerank {d['pagerank']} != networkx {pr[n]}")

if failures:
    print("check_graphs:\n  " + "\n  ".join(failures), file=sys.stderr)
    sys.exit(1)
print("check_graphs: ok")
