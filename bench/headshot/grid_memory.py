#!/usr/bin/env python3
# The real lumo window with the selfie grid showing 15 phone photos picked from the Pictures folder:
# the process's memory at the headshot home (the peer), in the picker with them chosen, and once the
# grid shows them (now and peak).
# Usage: grid_memory.py LUMO PHOTO...   (prints one line of key=value figures)
import json, os, shutil, socket, subprocess, sys, tempfile, time

lumo, photos = sys.argv[1], sys.argv[2:]
work = tempfile.mkdtemp(prefix="lumo-grid-memory-")
os.chmod(work, 0o700)
pictures = os.path.join(work, "Pictures")
os.makedirs(pictures)
for photo in photos:
    shutil.copy(photo, pictures)
env = dict(os.environ, QT_QPA_PLATFORM=os.environ.get("QT_QPA_PLATFORM", "offscreen"), XDG_PICTURES_DIR=pictures)
path = os.path.join(work, "automation")
proc = subprocess.Popen([lumo, "--data", os.path.join(work, "device"), "--automation", path], env=env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    for _ in range(600):
        try:
            s = socket.socket(socket.AF_UNIX); s.connect(path); break
        except OSError:
            time.sleep(0.1)
    f = s.makefile("rw")

    def cmd(**kw):
        f.write(json.dumps(kw) + "\n"); f.flush(); return json.loads(f.readline())

    def until(test, what, timeout=120):
        end = time.time() + timeout
        while time.time() < end:
            if test(): return
            time.sleep(0.02)
        raise SystemExit("timed out waiting for " + what)

    def screen(name):
        until(lambda: cmd(cmd="screen").get("screen") == name, name)

    def tap(item):
        until(lambda: cmd(cmd="find", item=item).get("onScreen"), item)
        cmd(cmd="tap", item=item)

    # A tap that leads to `name`, repeated while the item may still be sliding in (a tap during a
    # transition is not taken).
    def tap_to(item, name):
        for _ in range(20):
            tap(item)
            end = time.time() + 1.5
            while time.time() < end:
                if cmd(cmd="screen").get("screen") == name: return
                time.sleep(0.05)
        raise SystemExit("timed out waiting for " + name)

    def memory():
        fields = dict(l.split(":", 1) for l in open("/proc/%d/status" % proc.pid) if ":" in l)
        return int(fields["VmRSS"].split()[0]) // 1024, int(fields["VmHWM"].split()[0]) // 1024

    # Onboarding (as many pages as the configuration says), then the headshot home.
    screen("OnboardingViewController")
    while cmd(cmd="screen").get("screen") != "HeadshotViewController":
        if cmd(cmd="find", item="continueButton").get("props", {}).get("enabled", True):
            cmd(cmd="tap", item="continueButton")
        time.sleep(0.3)
    time.sleep(2)  # the launch's own work (fetches, first frames) settles
    home = memory()[0]

    tap_to("generateButton", "HeadshotTypeViewController")
    tap_to("uploadButton", "HeadshotSelectViewController")
    tap_to("selectCollectionView/0/addButton", "PhotoPickerViewController")
    for i in range(len(photos)):
        tap("collectionView/%d" % i)
    picker = memory()[0]
    start = time.perf_counter()
    tap("addButton")
    count = "(%d photos)" % len(photos)
    until(lambda: cmd(cmd="find", item="photoCountLabel").get("text") == count, count)
    until(lambda: cmd(cmd="property", item="selectCollectionView/0/userImage", name="ready").get("value") is True,
          "the first photo drawn")
    loaded = time.perf_counter() - start
    time.sleep(1)
    shots = os.environ.get("LUMO_SHOTS_DIR")
    if shots:
        cmd(cmd="screenshot", file=os.path.join(shots, "headshot-bench-grid-%d.png" % len(photos)))
    now, peak = memory()
    print("grid_photos=%d home_mb=%d picker_mb=%d grid_mb=%d grid_peak_mb=%d grid_load_s=%.2f" % (
        len(photos), home, picker, now, peak, loaded))
    cmd(cmd="quit")
    proc.wait(30)
finally:
    if proc.poll() is None:
        proc.kill()
    shutil.rmtree(work, ignore_errors=True)
