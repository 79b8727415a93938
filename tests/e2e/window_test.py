"""The real window under Xvfb, driven through WebKitWebDriver."""
import http.server
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from app_session import APP, AppSession, free_port, port_open

PROBE_PAGE = b"""<!doctype html><html><body><script>
function report(x) { parent.postMessage(String(x), "*"); }
try {
  var h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quelto;
  if (!h) { report("no-handler"); }
  else {
    h.postMessage(JSON.stringify({s: "guess", c: "system_info", a: {}}))
      .then(function (r) { report("answered:" + r); }, function (e) { report("refused:" + e.message); });
  }
} catch (e) { report("error:" + e); }
try { report("parent-bridge:" + typeof parent.__QUELTO__.invoke); } catch (e) { report("parent-blocked"); }
</script></body></html>"""


REPORT_PAGE = b"""<!doctype html><html><head><title>Doc page</title></head><body><script>
var handler = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quelto);
var opened = window.open("/other") === null ? "refused" : "opened";
fetch("/report?bridge=" + typeof window.__QUELTO__ + "&handler=" + handler + "&open=" + opened
      + "&page=" + encodeURIComponent(location.pathname + location.search)).then(function () {
  if (location.search.indexOf("close=1") >= 0) window.close();
});
</script></body></html>"""


class ProbeHandler(http.server.BaseHTTPRequestHandler):
    reports = []

    def do_GET(self):
        if self.path.startswith("/report?"):
            ProbeHandler.reports.append(self.path[len("/report?"):])
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        self.wfile.write(REPORT_PAGE if self.path.startswith("/doc") else PROBE_PAGE)

    def log_message(self, *args):
        pass


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp()
        os.environ["HOME"] = cls.home
        os.environ["XDG_DATA_HOME"] = os.path.join(cls.home, ".local/share")
        os.environ["XDG_CACHE_HOME"] = os.path.join(cls.home, ".cache")
        cls.probe = http.server.ThreadingHTTPServer(("127.0.0.1", 0), ProbeHandler)
        threading.Thread(target=cls.probe.serve_forever, daemon=True).start()
        cls.probe_url = "http://127.0.0.1:%d/probe.html" % cls.probe.server_port
        cls.session = AppSession().start()
        cls.driver = cls.session.driver
        cls.wait_for("return typeof window.__QUELTO__ === 'object'")

    @classmethod
    def tearDownClass(cls):
        try:
            cls.session.stop()
        finally:
            cls.probe.shutdown()
            shutil.rmtree(cls.home, ignore_errors=True)

    @classmethod
    def wait_for(cls, script, timeout=20):
        return cls.session.wait_for(script, timeout=timeout)

    def invoke(self, cmd, args):
        return self.driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "window.__QUELTO__.invoke(arguments[0], arguments[1]).then("
            "  function (v) { done({ok: v, keys: v && typeof v === 'object' ? Object.keys(v) : null}); },"
            "  function (e) { done({err: e, kind: typeof e}); });", cmd, args)

    def test_window_is_titled_and_sized(self):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        self.assertRegex(tree, r'"Quelto": \("com\.quelto\.app" "Quelto"\)\s+1366x768')
        self.assertEqual(self.driver.title, "Quelto - Workspace manager")

    def test_page_shows_system_info(self):
        # The settings dialog's diagnostics are built from system_info over the bridge.
        self.wait_for("var b = document.querySelector('button[aria-label=\"Settings\"]'); if (b) b.click(); return !!b;")
        self.wait_for("var d = document.querySelector('details.diagnostics'); if (d) d.open = true; return !!d;")
        text = self.wait_for(
            "var e = document.getElementById('diagnostics'); return e && e.textContent.indexOf('App: ') >= 0 && e.textContent;")
        self.driver.execute_script("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'Escape'}));")
        self.assertIn("App: 1.0.2 (built ", text)
        self.assertIn("System: linux ", text)

    def test_bridge_answers_values_and_plain_string_errors(self):
        reply = self.invoke("system_info", {"unused": 1})
        info = reply["ok"]
        self.assertEqual(reply["keys"], ["app_version", "built_at", "os", "os_version", "arch",
                                             "home", "zsh", "oh_my_zsh", "starship", "bash_version"])
        self.assertEqual(info["home"], self.home)
        self.assertEqual(self.invoke("Open_shell", {}), {"err": "Command Open_shell not found", "kind": "string"})

    def test_terminal_output_reaches_the_page_as_events(self):
        result = self.driver.execute_async_script(
            "var done = arguments[arguments.length - 1], seen = '';"
            "var id = window.__QUELTO__.listen('pty-output', function (p) {"
            "  if (p.project_id !== 'e2e') return;"
            "  seen += p.data;"
            "  if (seen.indexOf('from-' + 'shell-42') >= 0) { window.__QUELTO__.unlisten(id); done(seen); }"
            "});"
            "window.__QUELTO__.invoke('open_shell', {projectId: 'e2e', path: arguments[0]})"
            "  .then(function () { return window.__QUELTO__.invoke('write_to_pty',"
            "    {projectId: 'e2e', data: 'echo from-shell-$((40+2))\\r'}); })"
            "  .catch(function (e) { done('error: ' + e); });"
            "setTimeout(function () { done('timeout: ' + seen); }, 15000);", self.home)
        self.assertIn("from-shell-42", result)

    def test_a_listener_promise_holds_the_next_events_back_until_it_settles(self):
        # The first event's listener answers a promise; events of later batches
        # may only come once it has settled. The pause keeps the first line in
        # a batch of its own on a busy machine.
        result = self.driver.execute_async_script(
            "var done = arguments[arguments.length - 1], seen = '', held = false, early = 0, after = 0, first = true;"
            "var id = window.__QUELTO__.listen('pty-output', function (p) {"
            "  if (p.project_id !== 'e2e-hold') return;"
            "  seen += p.data;"
            "  if (held === 'later') early++;"
            "  if (!first && held === false) after++;"
            "  if (seen.indexOf('done-2-' + 'holding') >= 0) { window.__QUELTO__.unlisten(id); done({early: early, after: after, seen: seen.length}); }"
            "  if (!first || seen.indexOf('start-holding') < 0) return;"
            "  first = false; held = true;"
            "  setTimeout(function () { if (held) held = 'later'; });"
            "  return new Promise(function (resolve) { setTimeout(function () { held = false; resolve(); }, 500); });"
            "});"
            "window.__QUELTO__.invoke('open_shell', {projectId: 'e2e-hold', path: arguments[0]})"
            "  .then(function () { return window.__QUELTO__.invoke('write_to_pty',"
            "    {projectId: 'e2e-hold', data: 'echo start-holding; sleep 0.3; seq 1 30000; echo done-$((1+1))-holding\\r'}); })"
            "  .catch(function (e) { done({error: String(e)}); });"
            "setTimeout(function () { done({timeout: seen.length}); }, 30000);", self.home)
        self.assertEqual(result.get("early"), 0, result)
        self.assertGreater(result.get("after", 0), 0, result)
        self.assertGreater(result.get("seen", 0), 30000 * 4, result)

    def test_store_round_trip(self):
        self.assertEqual(self.invoke("plugin:store|set", {"path": "e2e.bin", "key": "k", "value": [1, "x"]}), {"ok": None, "keys": None})
        self.assertEqual(self.invoke("plugin:store|save", {"path": "e2e.bin"}), {"ok": None, "keys": None})
        with open(os.path.join(self.home, ".local/share/com.quelto.app/e2e.bin")) as f:
            self.assertEqual(json.load(f), {"k": [1, "x"]})
        self.assertIn("err", self.invoke("plugin:store|load", {"path": "../escape.bin"}))

    def test_opener_refuses_other_schemes(self):
        self.assertIn("err", self.invoke("plugin:opener|open_url", {"url": "file:///etc/passwd"}))

    def test_frame_from_local_port_cannot_call_commands(self):
        messages = self.driver.execute_async_script(
            "var done = arguments[arguments.length - 1]; var got = [];"
            "window.addEventListener('message', function (e) { got.push(e.data); if (got.length === 2) done(got); });"
            "var f = document.createElement('iframe'); f.src = arguments[0]; document.body.appendChild(f);"
            "setTimeout(function () { done(got); }, 10000);", self.probe_url)
        self.assertEqual(len(messages), 2, messages)
        self.assertIn("parent-blocked", messages)
        other = [m for m in messages if m != "parent-blocked"][0]
        self.assertFalse(other.startswith("answered:"), other)

    def doc_windows(self, title):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        return len([line for line in tree.splitlines() if '"%s": (' % title in line])

    def wait_reports(self, count):
        deadline = time.time() + 20
        while len(ProbeHandler.reports) < count and time.time() < deadline:
            time.sleep(0.1)
        return list(ProbeHandler.reports)

    def open_doc(self, project, title, path, kind="storybook"):
        url = "http://127.0.0.1:%d%s" % (self.probe.server_port, path)
        return self.invoke("open_doc_window", {"projectId": project, "title": title, "url": url, "kind": kind})

    def test_doc_windows_one_per_label_without_the_bridge(self):
        ProbeHandler.reports.clear()
        self.assertEqual(self.open_doc("web", "Docs web", "/doc/a")["ok"], None)
        reports = self.wait_reports(1)
        self.assertEqual(reports[0], "bridge=undefined&handler=false&open=refused&page=%2Fdoc%2Fa")
        # The same label navigates the window it has; another label gets its own.
        self.open_doc("web", "Docs web", "/doc/b")
        self.open_doc("api", "Docs api", "/doc/c")
        reports = self.wait_reports(3)
        self.assertIn("page=%2Fdoc%2Fb", reports[1] + reports[2])
        self.assertEqual(self.doc_windows("Docs web"), 1)
        self.assertEqual(self.doc_windows("Docs api"), 1)
        self.assertIn("Only a local http URL can be opened",
                      self.invoke("open_doc_window", {"projectId": "web", "title": "x",
                                                      "url": "http://example.com/", "kind": "storybook"})["err"])

    def test_a_closed_doc_window_is_made_again(self):
        ProbeHandler.reports.clear()
        self.open_doc("gone", "Docs gone", "/doc/first?close=1")
        self.wait_reports(1)
        deadline = time.time() + 10
        while self.doc_windows("Docs gone") and time.time() < deadline:
            time.sleep(0.1)
        self.assertEqual(self.doc_windows("Docs gone"), 0)
        self.open_doc("gone", "Docs gone", "/doc/again")
        self.assertIn("page=%2Fdoc%2Fagain", self.wait_reports(2)[1])
        self.assertEqual(self.doc_windows("Docs gone"), 1)

    def test_no_new_windows_and_no_navigation_off_the_app(self):
        opened = self.driver.execute_script("return window.open(arguments[0]) === null;", self.probe_url)
        self.assertTrue(opened)
        self.driver.execute_script("window.location.href = arguments[0];", self.probe_url)
        time.sleep(1.5)
        self.assertTrue(self.driver.execute_script("return location.protocol;") == "quelto:")
        self.assertEqual(len(self.driver.window_handles), 1)


class ReloadTest(unittest.TestCase):
    """Every load of a path of the app gets the page, the second as the first."""

    def test_paths_without_a_file_load_again(self):
        home = tempfile.mkdtemp()
        os.environ["HOME"] = home
        try:
            with AppSession() as session:
                driver = session.driver

                def load(how, path=None):
                    # Navigates once the script has answered, then waits for a
                    # fresh document (the mark set on the old one gone).
                    driver.execute_script(
                        "window.__old_page = true;"
                        "var how = arguments[0], to = arguments[1];"
                        "setTimeout(function () {"
                        "  if (how === 'reload') location.reload(); else location.href = to;"
                        "}, 0);", how, path and "quelto://localhost" + path)
                    deadline = time.time() + 20
                    while time.time() < deadline:
                        try:
                            if driver.execute_script(
                                    "return !window.__old_page && document.readyState === 'complete'"
                                    " && typeof window.__QUELTO__ === 'object'"
                                    " && !!document.querySelector('app-root');"):
                                return driver.execute_script("return location.pathname;")
                        except Exception:
                            pass  # between two documents
                        time.sleep(0.1)
                    self.fail("%s %s left the old page" % (how, path or ""))

                load("go", "/dashboard")
                for path in ("/dashboard", "/", "/foo", "/index.html"):
                    load("go", path)
                    load("reload")
        finally:
            shutil.rmtree(home, ignore_errors=True)


class InspectorTest(unittest.TestCase):
    def test_inspector_port_stays_closed_without_automation(self):
        home = tempfile.mkdtemp()
        port = free_port()
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=home, XDG_CACHE_HOME=home,
                   WEBKIT_INSPECTOR_SERVER="127.0.0.1:%d" % port,
                   WEBKIT_INSPECTOR_HTTP_SERVER="127.0.0.1:%d" % port)
        app = subprocess.Popen([os.path.abspath(APP)], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            time.sleep(4)
            self.assertIsNone(app.poll())
            self.assertFalse(port_open(port))
        finally:
            app.terminate()
            app.wait(10)
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
