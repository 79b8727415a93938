"""A project started from the real window runs in its terminal and reports its exit."""
import json
import os
import re
import shutil
import signal
import time
import unittest

from app_session import AppSession, use_temporary_home
from selenium.webdriver.common.by import By


# A subshell's status, so the session's shell stays.
FAILING_COMMAND = "echo run-$((40+2)); (exit 3)"
# Prints a new line every 0.3 s until it is stopped.
TICKING_COMMAND = "echo run-$((40+2)); while sleep 0.3; do echo tick-$((n+=1)); done"


def stored_workspace(folder, command):
    project = {
        "id": "demo", "name": "demo", "path": os.path.join(folder, "demo"), "project_type": "Node",
        "default_command": command,
        "git_branch": None, "status": "Stopped",
        "docs": {"readme": False, "changelog": False, "storybook": False, "storybook_command": None,
                 "storybook_port": None, "openapi_file": None, "swagger_path": None, "api_port": None},
        "git": None,
    }
    return {"workspaces_list": [{
        "id": "6d3c0f4e-0000-4000-8000-0000000000aa", "name": "Runs", "rootPath": folder,
        "projects": [project], "createdAt": "2025-01-01T00:00:00.000Z",
        "icon": {"kind": "lucide", "name": "box"},
    }]}


class RunsTest(unittest.TestCase):
    def setUp(self):
        self.home = use_temporary_home()

    def store(self, command):
        folder = os.path.join(self.home, "ws")
        os.makedirs(os.path.join(folder, "demo"))
        store = os.path.join(self.home, "data/com.quelto.app")
        os.makedirs(store)
        with open(os.path.join(store, "workspaces.bin"), "w") as f:
            json.dump(stored_workspace(folder, command), f)

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    # Generous bounds: a loaded machine may take long to start the window.
    def wait_until(self, predicate, what, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = predicate()
            if value:
                return value
            time.sleep(0.1)
        raise AssertionError("timed out waiting for " + what)

    def wait_for(self, driver, script):
        return self.wait_until(lambda: driver.execute_script(script), script)

    def test_start_shows_output_and_a_failing_exit(self):
        self.store(FAILING_COMMAND)
        with AppSession() as app:
            driver = app.driver
            self.wait_for(driver, "return !!document.querySelector('button[aria-label=\"Start demo\"]')")
            driver.find_element(By.CSS_SELECTOR, 'button[aria-label="Start demo"]').click()
            rows = self.wait_for(
                driver,
                "var r = document.querySelector('app-terminal-list .xterm-rows');"
                "return r && r.textContent.indexOf('run-42') >= 0 && r.textContent;")
            self.assertIn("run-42", rows)
            status = self.wait_for(
                driver,
                "var p = document.querySelector('tr[data-project-id=\"demo\"] .pill');"
                "return p && p.textContent.trim() === 'Failed' && p.title;")
            self.assertEqual(status, "Exited with code 3")

    def test_a_reloaded_page_finds_the_run_still_going(self):
        self.store(TICKING_COMMAND)
        with AppSession() as app:
            driver = app.driver

            def status():
                return driver.execute_script(
                    "var p = document.querySelector('tr[data-project-id=\"demo\"] .pill');"
                    "return p ? p.textContent.trim() : null;")

            def terminal():
                return driver.execute_script(
                    "var r = document.querySelector('app-terminal-list .xterm-rows');"
                    "return r ? r.textContent : '';")

            def ticks():
                return [int(n) for n in re.findall(r"tick-(\d+)", terminal())]

            self.wait_for(driver, "return !!document.querySelector('button[aria-label=\"Start demo\"]')")
            driver.find_element(By.CSS_SELECTOR, 'button[aria-label="Start demo"]').click()
            self.wait_until(lambda: len(ticks()) >= 2, "the first ticks")
            self.assertEqual(status(), "Running")

            driver.refresh()
            self.wait_until(lambda: status() == "Running", "the run shown running after the reload")
            self.wait_until(lambda: "Still running from before this page was loaded" in terminal(),
                            "the reattached tab")
            self.assertNotIn("run-42", terminal())
            # The same command goes on: its count carries on in the new page's tab.
            self.wait_until(lambda: len(ticks()) >= 2, "ticks after the reload")
            after = ticks()
            self.assertGreater(after[0], 2)
            self.assertEqual(after, list(range(after[0], after[0] + len(after))))

            driver.find_element(By.CSS_SELECTOR, 'button[aria-label="Stop demo"]').click()
            self.wait_until(lambda: status() == "Stopped", "the run stopped")

    def test_a_web_process_that_dies_is_replaced(self):
        # The driver's session ends with the page, so the new page is seen
        # from outside: a new web process under the same window.
        self.store(TICKING_COMMAND)
        app = AppSession().start()
        try:
            driver = app.driver
            self.wait_for(driver, "return !!document.querySelector('button[aria-label=\"Start demo\"]')")
            driver.find_element(By.CSS_SELECTOR, 'button[aria-label="Start demo"]').click()
            self.wait_for(driver, "var r = document.querySelector('app-terminal-list .xterm-rows');"
                                  "return !!r && /tick-2/.test(r.textContent);")
            dead = app.web_processes()
            self.assertTrue(dead)
            for pid in dead:
                os.kill(pid, signal.SIGKILL)
            self.wait_until(lambda: set(app.web_processes()) - set(dead), "a new web process")
        finally:
            app.stop(session_lost=True)

if __name__ == "__main__":
    unittest.main(verbosity=2)
