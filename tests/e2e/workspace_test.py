"""A workspace made from a folder through the real window survives a restart."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from window_test import port_open, free_port
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.common.options import ArgOptions

APP = os.environ.get("QUELTO_APP", "build/release/quelto")


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class App:
    """One run of the app under WebKitWebDriver."""

    def __enter__(self):
        port = free_port()
        self.driver_process = subprocess.Popen(["WebKitWebDriver", "--port=%d" % port],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 20
        while not port_open(port):
            if time.time() > deadline:
                raise RuntimeError("WebKitWebDriver did not start")
            time.sleep(0.1)
        options = ArgOptions()
        options.set_capability("webkitgtk:browserOptions",
                               {"binary": os.path.abspath(APP), "args": ["--automation"]})
        self.driver = webdriver.Remote(command_executor="http://127.0.0.1:%d" % port, options=options)
        return self

    def __exit__(self, *exc):
        try:
            self.driver.quit()
        finally:
            self.driver_process.terminate()
            self.driver_process.wait(10)

    def wait_text(self, text, timeout=20):
        deadline = time.time() + timeout
        while time.time() < deadline:
            body = self.driver.execute_script("return document.body.innerText")
            if text in body:
                return body
            time.sleep(0.1)
        raise AssertionError("%r never appeared in: %s" % (text, body))

    def click_button(self, label):
        for button in self.driver.find_elements(By.TAG_NAME, "button"):
            if label in button.text:
                button.click()
                return
        raise AssertionError("no button " + label)


def answer_folder_chooser(path):
    """Types the folder into the native chooser, as a user would."""
    deadline = time.time() + 20
    window = ""
    while not window and time.time() < deadline:
        window = subprocess.run(["xdotool", "search", "--name", "Choose a folder of projects"],
                                capture_output=True, text=True).stdout.split()
        window = window[0] if window else ""
        time.sleep(0.2)
    if not window:
        raise AssertionError("the folder chooser did not open")
    time.sleep(0.5)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
    subprocess.run(["xdotool", "key", "--window", window, "ctrl+l"], check=True)
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--window", window, "--delay", "20", path], check=True)
    time.sleep(0.3)
    # Return closes the completion list, enters the folder, then chooses it.
    for _ in range(4):
        subprocess.run(["xdotool", "key", "--window", window, "Return"])
        time.sleep(0.6)
        still = subprocess.run(["xdotool", "search", "--name", "Choose a folder of projects"],
                               capture_output=True, text=True).stdout.split()
        if window not in still:
            return
    raise AssertionError("the folder chooser did not take the folder")


class WorkspaceTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp()
        for name, value in (("HOME", self.home), ("TMPDIR", self.home),
                            ("XDG_DATA_HOME", os.path.join(self.home, "data")),
                            ("XDG_CACHE_HOME", os.path.join(self.home, "cache"))):
            os.environ[name] = value
        self.folder = os.path.join(self.home, "team")
        write(os.path.join(self.folder, "web-console/package.json"), '{"scripts": {"dev": "vite"}}')
        write(os.path.join(self.folder, "billing-api/go.mod"), "module example.com/billing\n")
        write(os.path.join(self.folder, "notes/todo.txt"), "nothing to run\n")

    def tearDown(self):
        shutil.rmtree(self.home, ignore_errors=True)

    def test_imported_folder_is_back_after_a_restart(self):
        with App() as app:
            app.wait_text("Import a folder of projects")
            app.click_button("Import a folder of projects")
            answer_folder_chooser(self.folder)
            app.wait_text("Found 2 projects")
            app.driver.execute_script("document.querySelector('.modal-backdrop, .backdrop')?.click()")
        stored = os.path.join(self.home, "data/com.quelto.app/workspaces.bin")
        self.assertTrue(os.path.exists(stored))
        with App() as app:
            body = app.wait_text("web-console")
            self.assertIn("billing-api", body)
            self.assertIn("team", body)
            self.assertNotIn("Welcome to Quelto", body)


if __name__ == "__main__":
    unittest.main(verbosity=2)
