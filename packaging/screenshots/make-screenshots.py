#!/usr/bin/env python3
"""Makes the AppStream screenshots: drives a real lumo window offscreen through its automation
socket (onboarding, then the Art tab: a dice prompt, a style, Generate) and saves the window.

    packaging/screenshots/make-screenshots.py PATH/TO/lumo [OUTPUT_DIR]

OUTPUT_DIR defaults to this folder; commit the pictures after looking at them. The same driver
makes a picture from an installed lumo (/usr/bin/lumo) offline, which is how a package is checked
by hand.
"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

TIMEOUT = 180  # seconds for any one step; a busy machine or a sanitizer build is slow


class Lumo:
    def __init__(self, program, data, private):
        self.path = os.path.join(private, "automation")
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_PICTURES_DIR=os.path.join(data, "pictures"))
        self.process = subprocess.Popen(
            [program, "--data", data, "--automation", self.path], env=env,
            stdout=open(os.path.join(private, "lumo.log"), "w"), stderr=subprocess.STDOUT)
        self.log = os.path.join(private, "lumo.log")
        deadline = time.time() + TIMEOUT
        while True:
            try:
                self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.socket.connect(self.path)
                break
            except OSError:
                if self.process.poll() is not None or time.time() > deadline:
                    raise SystemExit("lumo did not open its automation socket; see " + self.log)
                time.sleep(0.2)
        self.lines = self.socket.makefile("r")

    def send(self, **request):
        self.socket.sendall((json.dumps(request) + "\n").encode())
        return json.loads(self.lines.readline())

    def wait(self, what, test):
        deadline = time.time() + TIMEOUT
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise SystemExit("lumo ended; see " + self.log)
            answer = test()
            if answer:
                return answer
            time.sleep(0.25)
        raise SystemExit("timed out waiting for " + what)

    def screen(self, name):
        self.wait("screen " + name, lambda: self.send(cmd="screen").get("screen") == name)

    def item(self, path, test=lambda item: True):
        return self.wait(path, lambda: (lambda i: i if i.get("found", True) and test(i) else None)(
            self.send(cmd="find", item=path)))

    def tap(self, path):
        self.item(path, lambda i: i.get("props", {}).get("enabled", i.get("enabled", True)))
        answer = self.send(cmd="tap", item=path)
        if answer.get("ok") is False:
            raise SystemExit("tap " + path + ": " + answer.get("error", ""))

    def shot(self, file):
        time.sleep(1.0)  # let animations come to rest; the picture is all that depends on it
        answer = self.send(cmd="screenshot", file=file)
        if answer.get("ok") is False:
            raise SystemExit(answer.get("error"))
        print("saved", file)


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    program = os.path.abspath(sys.argv[1])
    out = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.abspath(__file__)))
    os.makedirs(out, exist_ok=True)
    with tempfile.TemporaryDirectory() as data, tempfile.TemporaryDirectory() as private:
        os.chmod(private, 0o700)
        app = Lumo(program, data, private)
        try:
            app.screen("OnboardingViewController")
            app.item("continueButton")
            app.shot(os.path.join(out, "onboarding.png"))
            for page in range(1, 5):
                app.tap("continueButton")
                app.wait("onboarding page " + str(page + 1), lambda: app.send(cmd="screen").get("screen") !=
                         "OnboardingViewController" or app.send(cmd="find", item="collectionView/%d" % page)
                         .get("found", False))
                if app.send(cmd="screen").get("screen") != "OnboardingViewController":
                    break
            app.screen("HeadshotViewController")
            app.tap("tabBar/0")
            app.screen("PhotoViewController")
            card = "photoTableView/1.0/"
            app.tap(card + "randomButton")
            app.item(card + "photoTextView", lambda i: i.get("text"))
            app.tap(card + "styleCollectionView/2")
            app.item(card + "generateButton", lambda i: i.get("enabled"))
            app.shot(os.path.join(out, "art.png"))
            app.tap(card + "generateButton")
            app.screen("ResultViewController")
            app.item("resultImage", lambda i: i.get("props", {}).get("sourceKind") == "bitmap")
            app.shot(os.path.join(out, "result.png"))
            made = [d for d in os.listdir(os.path.join(data, "Documents")) if len(d) == 36]
            print("pictures made:", len(made))
        finally:
            try:
                app.send(cmd="quit")
            except OSError:
                pass
            try:
                app.process.wait(30)
            except subprocess.TimeoutExpired:
                app.process.kill()


if __name__ == "__main__":
    main()
