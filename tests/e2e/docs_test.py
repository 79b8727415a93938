"""A hostile README in the real window: no link reloads the app, nothing leaves the document panel;
a README too long and too slow to format says so; long text wraps and the keys scroll the document."""
import json
import os
import shutil
import time
import unittest

from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

from app_session import AppSession, use_temporary_home

README = "\n\n".join(
    ["# Proj", "[empty]()", "[rooted](/)", "[relative](docs/x.md)", "[query](?a=1)",
     '<map name="m"><area shape="rect" coords="0,0,9,9" href="/" alt="area"></map>',
     '<div class="evil" style="position:fixed;inset:0;z-index:99999;background:red">Sign in</div>',
     '<div class="evil" style="position:fixed;inset:0;z-index:99999;pointer-events:none">x</div>',
     "[Go down](#far-away)"]
    + ["line %d" % i for i in range(80)] + ["## Far away", "end"])

# Points in the middle and corners of everything around the document body that
# a document's content reaches with the snippet's pointer-events overridden.
COVERED = """
var style = document.createElement('style');
style.textContent = '.doc-body .evil { pointer-events: auto !important; }';
document.head.appendChild(style);
var body = document.querySelector('app-doc-panel .doc-body'), hits = [];
['app-topbar', 'app-workspace-row', '.section-head', 'app-doc-panel .doc-bar'].forEach(function (sel) {
  var b = document.querySelector(sel).getBoundingClientRect();
  [[0.5, 0.5], [0.02, 0.1], [0.98, 0.9]].forEach(function (f) {
    if (body.contains(document.elementFromPoint(b.left + b.width * f[0], b.top + b.height * f[1]))) hits.push(sel);
  });
});
style.remove();
return hits;
"""


class DocsTest(unittest.TestCase):
    def setUp(self):
        self.home = use_temporary_home()
        self.project = os.path.join(self.home, "proj")
        os.makedirs(self.project)
        with open(os.path.join(self.project, "package.json"), "w") as f:
            f.write('{"name": "proj", "scripts": {"dev": "vite"}}')
        with open(os.path.join(self.project, "README.md"), "w") as f:
            f.write(README)
        # The workspace list as the app stores it, there before the app starts.
        docs = {"readme": True, "changelog": False, "storybook": False, "storybook_command": None,
                "storybook_port": None, "openapi_file": None, "swagger_path": None, "api_port": None}
        project = {"id": "proj", "name": "proj", "path": self.project, "project_type": "Node",
                   "default_command": "npm run dev", "git_branch": None, "status": "Stopped", "docs": docs,
                   "git": {"dirty": False, "ahead": 0, "behind": 0}}
        workspace = {"id": "w1", "name": "Work", "rootPath": self.project, "projects": [project],
                     "createdAt": "2025-01-01T00:00:00.000Z", "icon": {"kind": "lucide", "name": "box"}}
        store = os.path.join(os.environ["XDG_DATA_HOME"], "com.quelto.app")
        os.makedirs(store)
        with open(os.path.join(store, "workspaces.bin"), "w") as f:
            json.dump({"workspaces_list": [workspace]}, f)
        self.session = AppSession().start()
        self.driver = self.session.driver

    def tearDown(self):
        try:
            self.session.stop()
        finally:
            shutil.rmtree(self.home, ignore_errors=True)

    def wait_for(self, script, timeout=20, *args):
        return self.session.wait_for(script, *args, timeout=timeout)

    def test_links_stay_in_the_app_and_content_in_its_panel(self):
        d = self.driver
        self.wait_for("return !!document.querySelector('[aria-label=\"Open docs for proj\"]')")
        d.execute_script("document.querySelector('[aria-label=\"Open docs for proj\"]').click()")
        self.wait_for("return !!document.querySelector('app-doc-panel .doc-body h1')")
        d.execute_script("window.__loaded = 1")
        address = d.execute_script("return location.href")

        for name in ["empty", "rooted", "relative", "query", "area"]:
            d.execute_script(
                "var name = arguments[0];"
                "[...document.querySelectorAll('.doc-body a, .doc-body area')]"
                ".find(function (l) { return (l.textContent || l.getAttribute('alt')) === name; }).click();", name)
            time.sleep(0.5)
            self.assertEqual(d.execute_script("return window.__loaded"), 1, name)
            self.assertEqual(d.execute_script("return location.href"), address, name)

        self.assertEqual(d.execute_script(COVERED), [])

        d.execute_script("[...document.querySelectorAll('.doc-body a')]"
                         ".find(function (a) { return a.textContent === 'Go down'; }).click()")
        self.wait_for("return document.querySelector('.doc-body').scrollTop > 0")
        self.assertEqual(d.execute_script("return window.__loaded"), 1)

    def test_a_long_slow_readme_is_cut_at_a_line_end_and_shown_as_plain_text(self):
        d = self.driver
        # 600 KB of lines that the Markdown library takes far longer than its limit for.
        line = "![[]()" * 1000
        with open(os.path.join(self.project, "README.md"), "w") as f:
            f.write((line + "\n") * 100)
        self.wait_for("return !!document.querySelector('[aria-label=\"Open docs for proj\"]')")
        d.execute_script("document.querySelector('[aria-label=\"Open docs for proj\"]').click()")
        kept = (line + "\n") * (400000 // (len(line) + 1))
        self.wait_for("var pre = document.querySelector('app-doc-panel .doc-body pre');"
                      "return pre && pre.textContent.length === arguments[0]", 60, len(kept))
        self.assertEqual(d.execute_script("return [...document.querySelectorAll('.doc-note')].map(n => n.textContent)"),
                         ["This document is too long to show whole: only its first part is shown.",
                          "Formatting this document took too long: it is shown as plain text."])
        shown = d.execute_script("return document.querySelector('app-doc-panel .doc-body pre').textContent")
        self.assertEqual(shown, kept)

    def test_long_text_wraps_and_the_keys_scroll_the_document(self):
        d = self.driver
        url = "https://example.com/" + "segment/" * 60
        with open(os.path.join(self.project, "README.md"), "w") as f:
            f.write("\n\n".join(
                ["# " + "Pneumonoultramicroscopic" * 12, "See " + url, "Run `" + "npx-tool-option" * 30 + "` once.",
                 "| " + " | ".join("cellwithnospaces%d" % i for i in range(14)) + " |\n|" + "---|" * 14,
                 "```\n" + "x = 1; " * 600 + "\n```"]
                + ["Paragraph %d" % i for i in range(80)]))
        self.wait_for("return !!document.querySelector('[aria-label=\"Open docs for proj\"]')")
        d.execute_script("document.querySelector('[aria-label=\"Open docs for proj\"]').click()")
        self.wait_for("var b = document.querySelector('app-doc-panel .doc-body');"
                      "return b && b.textContent.includes('Paragraph 79')")
        widths = d.execute_script("var b = document.querySelector('app-doc-panel .doc-body');"
                                  "var t = b.querySelector('table'), p = b.querySelector('pre');"
                                  "return [b.scrollWidth - b.clientWidth, t.scrollWidth > t.clientWidth,"
                                  " p.scrollWidth > p.clientWidth]")
        self.assertEqual(widths, [0, True, True])

        # Tab from the close button, the last control of the document's bar.
        d.execute_script("document.querySelector('[aria-label=\"Close document\"]').focus()")
        ActionChains(d).send_keys(Keys.TAB).perform()
        self.assertTrue(d.execute_script(
            "return document.activeElement === document.querySelector('app-doc-panel .doc-body')"))
        top = "return document.querySelector('app-doc-panel .doc-body').scrollTop"
        most = d.execute_script("var b = document.querySelector('app-doc-panel .doc-body');"
                                "return b.scrollHeight - b.clientHeight")
        for key, moved in [(Keys.ARROW_DOWN, lambda b, a: a > b), (Keys.PAGE_DOWN, lambda b, a: a > b + 100),
                           (Keys.SPACE, lambda b, a: a > b + 100), (Keys.END, lambda b, a: abs(a - most) <= 1),
                           (Keys.PAGE_UP, lambda b, a: a < b - 100), (Keys.ARROW_UP, lambda b, a: a < b),
                           (Keys.HOME, lambda b, a: a == 0)]:
            before = d.execute_script(top)
            ActionChains(d).send_keys(key).perform()
            deadline = time.time() + 3
            while not moved(before, d.execute_script(top)) and time.time() < deadline:
                time.sleep(0.1)
            self.assertTrue(moved(before, d.execute_script(top)), repr(key))


if __name__ == "__main__":
    unittest.main(verbosity=2)
