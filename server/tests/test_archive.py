"""The results archive: the four paper files and the manifest read back, BibTeX checked by bibtool."""
import csv
import io
import json
import subprocess
import tempfile
import pathlib
import unittest
import zipfile

from harness import ServiceTest


class ArchiveTests(ServiceTest):
    def test_archive_of_completed_search(self):
        svc = self.start_service()
        token, _ = svc.register()
        search = svc.create_search(token, context="gas sensing", exclude_keywords="nothing-matches")
        svc.wait_for_end(token, search["id"])
        status, papers = svc.request("GET", f"/search/{search['id']}/results?per_page=50", token=token)

        status, data = svc.request("GET", f"/search/{search['id']}/download", token=token)
        self.assertEqual(status, 200)
        archive = zipfile.ZipFile(io.BytesIO(data))
        self.assertIsNone(archive.testzip())
        self.assertEqual(sorted(archive.namelist()),
                         ["manifest.txt", "papers.bib", "papers.csv", "papers.json", "papers.ris", "prisma.svg"])

        as_json = json.loads(archive.read("papers.json"))
        self.assertEqual(as_json["papers"], papers["papers"])
        self.assertEqual(as_json["search"]["id"], search["id"])

        rows = list(csv.DictReader(io.StringIO(archive.read("papers.csv").decode("utf-8"), newline="")))
        self.assertEqual([r["title"] for r in rows], [p["title"] for p in papers["papers"]])
        plasmonic = next(r for r in rows if r["title"].startswith("Graphene plasmonic"))
        self.assertIn('"signal"', plasmonic["abstract"])

        ris = archive.read("papers.ris").decode("utf-8")
        self.assertEqual(ris.count("TY  - "), 6)
        self.assertEqual(ris.count("ER  - "), 6)
        self.assertIn("AU  - Ana López", ris)

        manifest = archive.read("manifest.txt").decode("utf-8")
        fields = dict((k.strip(), v.strip()) for k, v in
                      (line.split(":", 1) for line in manifest.splitlines() if ":" in line))
        expected = {"Query": "graphene sensors", "Context": "gas sensing", "Years": "2018 - 2026",
                    "Sources": "OpenAlex, arXiv", "Papers found": "9", "Duplicates removed": "2", "Papers kept": "6"}
        self.assertEqual({k: fields.get(k) for k in expected}, expected)

        with tempfile.TemporaryDirectory() as tmp:
            bib = pathlib.Path(tmp) / "papers.bib"
            bib.write_bytes(archive.read("papers.bib"))
            # bibtool re-reads every entry and prints it back sorted; errors go to stderr.
            run = subprocess.run(["bibtool", "-s", "-q", str(bib)], capture_output=True, text=True)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(run.stderr, "")
            self.assertEqual(run.stdout.count("@"), 6, run.stdout)
            self.assertIn("Ana López and Ben Kim", run.stdout)

    def test_only_completed_searches_download(self):
        slow = self.start_service(openalex="delay3000", arxiv="delay3000")
        token, _ = slow.register()
        sid = slow.create_search(token)["id"]
        status, body = slow.request("GET", f"/search/{sid}/download", token=token)
        self.assertEqual(status, 409)
        self.assertRegex(body["error"], r"^Only completed searches can be downloaded; this search is (pending|processing)$")

        failing = self.start_service(openalex="fail", arxiv="fail")
        token, _ = failing.register()
        sid = failing.create_search(token)["id"]
        failing.wait_for_end(token, sid)
        status, body = failing.request("GET", f"/search/{sid}/download", token=token)
        self.assertEqual((status, body), (409, {"error": "Only completed searches can be downloaded; this search is failed"}))


if __name__ == "__main__":
    unittest.main()
