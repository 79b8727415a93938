"""A workspace made from a folder through the real window survives a restart; its branch column
follows branches changed outside the app."""
import json
import os
import shutil
import subprocess
import time
import unittest

from app_session import AppSession, use_temporary_home
from selenium.webdriver.common.by import By


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write(text)


class App(AppSession):
    """One run of the app, with the page helpers these tests use."""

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
        self.home = use_temporary_home()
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

    def test_branch_changed_outside_shows_when_the_window_gets_the_focus_back(self):
        repo = os.path.join(self.folder, "billing-api")
        git = ["git", "-C", repo, "-c", "user.name=t", "-c", "user.email=t@localhost"]
        subprocess.run(git[:3] + ["init", "-q", "-b", "main"], check=True)
        subprocess.run(git + ["commit", "-q", "--allow-empty", "-m", "start"], check=True)
        subprocess.run(git + ["branch", "feature"], check=True)
        record = {"id": "billing-api", "name": "billing-api", "path": repo, "project_type": "Go",
                  "default_command": "go run .", "git_branch": "main", "status": "Stopped",
                  "docs": {"readme": False, "changelog": False, "storybook": False, "storybook_command": None,
                           "storybook_port": None, "openapi_file": None, "swagger_path": None, "api_port": None},
                  "git": {"dirty": False, "ahead": 0, "behind": 0}}
        write(os.path.join(self.home, "data/com.quelto.app/workspaces.bin"), json.dumps({"workspaces_list": [
            {"id": "w1", "name": "Team", "rootPath": self.folder, "projects": [record],
             "createdAt": "2025-01-01T00:00:00.000Z", "icon": {"kind": "lucide", "name": "box"}}]}))
        other = None
        with App() as app:
            branch = "return document.querySelector('tr[data-project-id=\"billing-api\"] .project-branch')?.textContent"
            app.wait_text("billing-api", 60)
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Quelto$"],
                                    capture_output=True, text=True).stdout.split()[0]
            other = subprocess.Popen(["xmessage", "-geometry", "+0+0", "another program"],
                                     stderr=subprocess.DEVNULL)
            try:
                for change, shown in ((["checkout", "-q", "feature"], "feature"), (["checkout", "-q", "--detach"], "-")):
                    # Elsewhere: another program has the focus while the branch changes.
                    deadline = time.time() + 20
                    found = []
                    while not found and time.time() < deadline:
                        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "Xmessage"],
                                               capture_output=True, text=True).stdout.split()
                        time.sleep(0.1)
                    subprocess.run(["xdotool", "windowfocus", "--sync", found[0]], check=True)
                    subprocess.run(git + change, check=True)
                    time.sleep(0.5)
                    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True)
                    deadline = time.time() + 20
                    while (app.driver.execute_script(branch) or "").strip() != shown and time.time() < deadline:
                        time.sleep(0.1)
                    self.assertEqual((app.driver.execute_script(branch) or "").strip(), shown)
            finally:
                other.kill()
                other.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)
