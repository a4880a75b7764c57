"""Each new source adapter against its recorded answers, through searches that ask that source
alone: normal pages, empty answers, paging, malformed answers, throttling, missing fields."""
import os
import re
import tempfile
import unittest

from harness import CONTACT, CORE_KEY, ServiceTest
from replay_server import REAL_ANSWERS

NAMES = {"semanticscholar": "Semantic Scholar", "pubmed": "PubMed", "core": "CORE", "crossref": "Crossref"}
S2_KEY = "s2-test-key"
PUBMED_KEY = "pubmed-test-key"

# Per source: the papers of its "ok" answer (fields as the results page shows them), those of its
# "partial" answer, the request that carries the search, and what its own recorded 429 leads to.
EXPECTED = {
    "semanticscholar": {
        "ok": {
            "Graphene field-effect sensors for gas detection": {
                "authors": "Ana López, Ben Kim", "year": 2019, "citations": 131, "doi": "10.1000/graphene.2019.001",
                "venue": "Sensors and Actuators B: Chemical", "pdf_path": "https://example.org/graphene-fet-s2.pdf",
                "url": "https://www.semanticscholar.org/paper/5c5751d45e298cea054f32b392c12c61027d2fe7",
                "abstract": "Graphene sensors detect gas at ppb levels, with a readout that suppresses drift."},
            "Flexible graphene electrodes for wearable biosensing": {
                "doi": "10.1000/flex.2021.7", "abstract": "", "venue": "Biosensors & bioelectronics", "pdf_path": None,
                "pdf_available": False, "citations": 47},
            "Terahertz graphene detectors at room temperature": {
                "doi": None, "pdf_path": None, "venue": "Nano Letters", "authors": "Ivo Petrov", "year": 2022},
        },
        "partial": {
            "Graphene sensor arrays: a data set": {
                "authors": "", "year": None, "citations": None, "abstract": "", "venue": None, "doi": None, "pdf_path": None,
                "url": "https://www.semanticscholar.org/paper/77aa66bb55cc44dd33ee22ff1100998877665544"},
        },
        "endpoint": "search", "paging": ("offset", "limit"),
        "throttle": (r"^rate limit reached \(HTTP 429\)$", 1),
    },
    "pubmed": {
        "ok": {
            "Flexible graphene electrodes for wearable biosensing": {
                "authors": "Carla Diaz, Chidi Okafor", "year": 2021, "citations": None, "doi": "10.1000/flex.2021.7",
                "venue": "Biosensors & bioelectronics", "url": "https://pubmed.ncbi.nlm.nih.gov/34000001/",
                "pdf_path": "https://pmc.ncbi.nlm.nih.gov/articles/PMC8000001/",
                "abstract": "BACKGROUND: Wearable sensors need flexible electrodes. METHODS: We printed graphene on polyimide "
                            "films. RESULTS: Resistance changed by less than 2% after 1000 bends."},
            "Graphene sensors for sweat glucose monitoring": {
                "authors": "Hana Sato", "year": 2022, "doi": "10.1000/sweat.2022.9", "venue": "Lab on a chip",
                "pdf_path": None, "abstract": "A graphene patch tracks glucose in sweat during exercise."},
        },
        "partial": {
            "Graphene sensors for sweat glucose monitoring": {
                "authors": "Wearable Sensing Group", "year": 2022, "doi": None, "abstract": "", "pdf_path": None,
                "venue": "Lab on a chip", "url": "https://pubmed.ncbi.nlm.nih.gov/35000002/"},
        },
        "endpoint": "esearch",
        "throttle": (r"^rate limit reached \(HTTP 429\)$", 1),
    },
    "core": {
        "ok": {
            # CORE lists the work once per repository; the second copy is dropped.
            "Graphene field-effect sensors for gas detection": {
                "authors": "Ana López, Ben Kim", "year": 2019, "citations": 0, "doi": "10.1000/graphene.2019.001",
                "venue": "Sensors and Actuators B", "url": "https://core.ac.uk/works/1001",
                "pdf_path": "https://core.ac.uk/download/1001.pdf"},
            "Graphene membranes for water desalination sensors": {
                "authors": "Chidi Okafor", "year": 2020, "doi": None, "venue": None,
                "pdf_path": "https://repo.example.edu/bitstream/1/desal.pdf"},
        },
        "partial": {
            "Graphene sensors: lecture notes": {
                "authors": "", "year": None, "citations": None, "abstract": "", "doi": None, "pdf_path": None,
                "url": "https://core.ac.uk/works/1004"},
        },
        "endpoint": "works", "paging": ("offset", "limit"),
        # Its recorded 429 names a moment far off: no retry, and the reason says why.
        "throttle": (r"^rate limit reached \(HTTP 429\); it asks for a wait of \d+ s, longer than the 3 s time-out", 1),
    },
    "crossref": {
        "ok": {
            "Flexible graphene electrodes for wearable biosensing": {
                "authors": "Carla Diaz, Chidi Okafor", "year": 2021, "citations": 47, "doi": "10.1000/flex.2021.7",
                "venue": "Biosensors and Bioelectronics", "url": "https://doi.org/10.1000/flex.2021.7", "pdf_path": None,
                "abstract": "Wearable sensors need flexible electrodes & stable contacts. We printed graphene on polyimide films."},
            "Graphene Hall sensors for magnetic field mapping": {
                "authors": "Graphene Metrology Consortium", "year": 2020, "abstract": "", "venue": "Journal of Applied Physics"},
        },
        "partial": {
            "Graphene ink rheology for printed sensors": {
                "authors": "", "year": 2024, "citations": None, "venue": None, "doi": "10.1000/ink.2024.1",
                "url": "https://doi.org/10.1000/ink.2024.1"},
        },
        "endpoint": "works", "paging": ("offset", "rows"),
        # Its recorded 429 gives the rate window (1 s): two retries after a second each, then the reason.
        "throttle": (r"^rate limit reached \(HTTP 429\) again after 2 retries$", 3),
    },
}


class AdapterTests(ServiceTest):
    def service(self, source):
        key_file = os.path.join(tempfile.mkdtemp(dir=self.tmp.name), "s2.key")
        with open(key_file, "w") as f:
            f.write(S2_KEY + "\n")
        return self.start_service(
            modes={source: "scripted"}, env={"QUILLORY_PUBMED_KEY": PUBMED_KEY},
            extra=["--sources", source, "--core-key", CORE_KEY, "--semanticscholar-key-file", key_file,
                   "--contact-email", CONTACT, "--source-timeout", "3"])

    def search(self, svc, token, source, script, **fields):
        """Runs one search against the scripted answers; returns its end, papers by title and requests."""
        self.replay.script(source, script)
        first = len(self.replay.requests)
        body = {"year_start": None, "year_end": None, **fields}
        sid = svc.create_search(token, **body)["id"]
        end = svc.wait_for_end(token, sid, timeout=30)
        status, results = svc.request("GET", f"/search/{sid}/results?per_page=200", token=token)
        asked = [r for r in self.replay.requests[first:] if r["source"] == source]
        return end, {p["title"]: p for p in results["papers"]}, asked

    def check_papers(self, papers, expected, source):
        self.assertEqual(set(papers), set(expected))
        for title, fields in expected.items():
            self.assertEqual({k: papers[title][k] for k in fields}, fields, title)
            self.assertEqual(papers[title]["source"], NAMES[source])

    def check_failed(self, end, source, reason):
        self.assertEqual(end["status"], "failed", end)
        self.assertRegex(end["source_errors"][NAMES[source]], reason)
        self.assertIn(NAMES[source] + ": ", end["error_message"])

    def test_recorded_answers(self):
        for source, want in EXPECTED.items():
            svc = self.service(source)
            token, _ = svc.register()
            malformed = "answer was not the expected XML" if source == "pubmed" else "answer was not the expected JSON"
            throttle_reason, throttle_requests = want["throttle"]
            cases = [
                ("normal page", ["ok"], {"year_start": 2018, "year_end": 2026}),
                ("empty answer", ["empty"], {}),
                ("paging to the wanted count", ["many"], {"num_results": 250}),
                ("malformed answer", ["ok", "malformed"] if source == "pubmed" else ["malformed"], {}),
                ("429 with Retry-After, then an answer", ["retry", "ok"], {}),
                ("429 without a hint when to retry", ["bare429"], {}),
                ("its own recorded 429", ["throttle"], {}),
                ("missing optional fields", ["partial"], {}),
            ]
            for name, script, fields in cases:
                with self.subTest(source=source, case=name):
                    end, papers, asked = self.search(svc, token, source, script, **fields)
                    first = [r for r in asked if r["endpoint"] == want["endpoint"]]
                    if name == "normal page":
                        self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
                        self.check_papers(papers, want["ok"], source)
                        self.check_request(source, first[0], asked)
                    elif name == "empty answer":
                        self.assertEqual((end["status"], end["total_results"], end["source_errors"]), ("completed", 0, {}), end)
                    elif name == "paging to the wanted count":
                        self.assertEqual((end["status"], end["total_results"]), ("completed", 250), end)
                        self.check_paging(source, want, asked)
                    elif name == "malformed answer":
                        self.check_failed(end, source, malformed)
                    elif name == "429 with Retry-After, then an answer":
                        self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
                        self.assertEqual(set(papers), set(want["ok"]))
                        self.assertEqual([r["mode"] for r in first], ["retry", "ok"])
                        self.assertGreaterEqual(first[1]["time"] - first[0]["time"], 0.95, "Retry-After: 1 was not honoured")
                    elif name == "429 without a hint when to retry":
                        self.check_failed(end, source, r"^rate limit reached \(HTTP 429\)$")
                        self.assertEqual(len(asked), 1)
                    elif name == "its own recorded 429":
                        self.check_failed(end, source, throttle_reason)
                        self.assertEqual(len(asked), throttle_requests)
                    else:
                        self.assertEqual(end["status"], "completed", end)
                        self.check_papers(papers, want["partial"], source)

    def check_request(self, source, request, asked):
        q = {k: v[0] for k, v in request["query"].items()}
        h = request["headers"]
        if source == "semanticscholar":
            self.assertEqual((q["query"], q["year"], q["offset"], q["limit"]), ("graphene sensors", "2018-2026", "0", "20"))
            self.assertIn("externalIds", q["fields"].split(","))
            self.assertEqual(h.get("x-api-key"), S2_KEY)  # read from the key file
        elif source == "pubmed":
            self.assertEqual((q["db"], q["term"], q["retmax"], q["mindate"], q["maxdate"]),
                             ("pubmed", "graphene sensors", "20", "2018", "2026"))
            self.assertEqual((q["tool"], q["email"], q["api_key"]), ("quillory", CONTACT, PUBMED_KEY))
            fetch = [r for r in asked if r["endpoint"] == "efetch"]
            self.assertEqual(len(fetch), 1)
            self.assertEqual(fetch[0]["query"]["id"], ["34000001,35000002"])
            self.assertEqual(fetch[0]["query"]["retmode"], ["xml"])
        elif source == "core":
            self.assertTrue(request["path"].endswith("/search/works/"))
            self.assertEqual(h.get("authorization"), "Bearer " + CORE_KEY)
            self.assertEqual(q["q"], "(graphene sensors) AND yearPublished>=2018 AND yearPublished<=2026")
        elif source == "crossref":
            self.assertEqual((q["query"], q["filter"], q["rows"], q["offset"], q["mailto"]),
                             ("graphene sensors", "from-pub-date:2018-01-01,until-pub-date:2026-12-31", "20", "0", CONTACT))
            self.assertIn("abstract", q["select"].split(","))
            self.assertNotIn("crossref-plus-api-token", h)

    def check_paging(self, source, want, asked):
        if source == "pubmed":
            # One id list, then the records in batches.
            search = [r for r in asked if r["endpoint"] == "esearch"]
            fetch = [r for r in asked if r["endpoint"] == "efetch"]
            self.assertEqual([r["query"]["retmax"] for r in search], [["250"]])
            # Batches go out at once, so they may arrive in any order.
            self.assertEqual(sorted(len(r["query"]["id"][0].split(",")) for r in fetch), [50, 200])
            return
        start, size = want["paging"]
        pages = [(int(r["query"][start][0]), int(r["query"][size][0])) for r in asked]
        self.assertEqual(sorted(pages), [(0, 100), (100, 100), (200, 50)])


class FetchTests(ServiceTest):
    """What every adapter's requests share: waits asked for by the source, and their limits."""

    def test_throttled_and_unavailable_answers(self):
        svc = self.start_service(modes={"semanticscholar": "scripted"},
                                 extra=["--sources", "semanticscholar", "--source-timeout", "3"])
        token, _ = svc.register()
        cases = [
            (["busy", "ok"], "completed", None, 2),
            (["busy", "busy", "busy", "ok"], "failed", "temporarily unavailable (HTTP 503) again after 2 retries", 3),
            (["waitlong"], "failed", "rate limit reached (HTTP 429); it asks for a wait of 3600 s, longer than the 3 s time-out", 1),
            (["fail"], "failed", "answered with HTTP 500", 1),
        ]
        for script, status, reason, requests in cases:
            with self.subTest(script=script):
                self.replay.script("semanticscholar", script)
                first = len(self.replay.requests)
                sid = svc.create_search(token)["id"]
                end = svc.wait_for_end(token, sid, timeout=30)
                self.assertEqual(end["status"], status, end)
                self.assertEqual(end["source_errors"], {"Semantic Scholar": reason} if reason else {})
                self.assertEqual(len(self.replay.requests) - first, requests)

    def test_a_turn_beyond_the_time_out_is_not_waited_for(self):
        svc = self.start_service(extra=["--sources", "semanticscholar", "--semanticscholar-interval", "5000",
                                        "--source-timeout", "3"])
        token, _ = svc.register()
        ends = [svc.wait_for_end(token, sid) for sid in [svc.create_search(token)["id"] for _ in range(2)]]
        self.assertEqual(sorted(e["status"] for e in ends), ["completed", "failed"], ends)
        failed = next(e for e in ends if e["status"] == "failed")
        self.assertEqual(failed["source_errors"],
                         {"Semantic Scholar": "too many searches waiting for this source: no turn within the 3 s time-out"})


# What no paper's text may keep from a source's markup: an entity, a tag, a control character or a
# run of white space.
MARKUP = re.compile(r"&(#[0-9]+|#x[0-9a-f]+|[a-z]+);|</?[a-z][a-z0-9:-]*(\s[^<>]*=[^<>]*)?/?>|[\x00-\x1f]|\s\s|^\s|\s$",
                    re.IGNORECASE)

# Abstracts that OpenAlex really sent with markup, as they must read (by the paper's title).
OPENALEX_ABSTRACTS = {
    "Economic Theory for the Environment": "An optimal R&D for a patent race with uncertain duration",
    "REDD pilot project scenarios: are costs and benefits altered by spatial scale?": ", >80% of pilot REDD projects are",
    "Probabilistic Inference of Comorbidities from Symptoms in Patients with Atrial Fibrillation: An Ontology-Driven "
    "Hybrid Clinical Decision Support System": "Atrial fibrillation (AF) is the most prevalent cardiac arrhythmia.",
    "Performance Evaluation of k-means and k-medoids in WSN Routing Protocols": "Daesung Lee, Member, KIICE. Journal",
    "Managing National Parks : How Public-Private Partnerships Can Aid Conservation":
        "National parks in developing countries are home to the planet's most undervalued natural assets.",
    "K\u00fcnstliche Intelligenz und Sprachtechnologien im Bereich der Translation": "Translation The present paper",
    "Land degradation control and its global environmental benefits": "Copyright \u00a9 2005 John Wiley & Sons, Ltd.",
}


@unittest.skipUnless(REAL_ANSWERS.is_dir(), "no real answers beside the repository (../shared or $QUILLORY_SHARED)")
class RealAnswerTests(ServiceTest):
    """Answers the sources really sent, read through the adapters: every text comes out plain."""

    def papers_of(self, svc, token, source, recording):
        self.replay.script(source, ["real-" + recording])
        sid = svc.create_search(token, year_start=None, year_end=None, num_results=200)["id"]
        end = svc.wait_for_end(token, sid, timeout=60)
        self.assertEqual((end["status"], end["source_errors"]), ("completed", {}), end)
        status, results = svc.request("GET", f"/search/{sid}/results?per_page=200", token=token)
        self.assertEqual(status, 200)
        return results["papers"]

    def test_texts_come_out_plain(self):
        abstracts = {}
        for source in ["openalex", "semanticscholar", "arxiv", "pubmed", "crossref"]:
            svc = self.start_service(modes={source: "scripted"}, extra=["--sources", source, "--contact-email", CONTACT])
            token, _ = svc.register()
            recordings = sorted({path.name.split(".")[0] for path in (REAL_ANSWERS / source).iterdir()})
            for recording in recordings:
                with self.subTest(source=source, recording=recording):
                    papers = self.papers_of(svc, token, source, recording)
                    self.assertTrue(papers)
                    for paper in papers:
                        for field in ("title", "abstract", "authors", "venue"):
                            text = paper[field] or ""
                            found = MARKUP.search(text)
                            self.assertIsNone(found, f"{field} of {paper['title']!r}: {text[:300]!r}")
                        self.assertNotIn("&amp;", paper["url"])
                    if source == "openalex":
                        abstracts.update({p["title"]: p["abstract"] for p in papers if p["title"] in OPENALEX_ABSTRACTS})
        self.assertEqual(set(abstracts), set(OPENALEX_ABSTRACTS))
        for title, part in OPENALEX_ABSTRACTS.items():
            with self.subTest(title=title):
                self.assertIn(part, abstracts[title])


if __name__ == "__main__":
    unittest.main()
