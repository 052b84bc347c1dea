#!/usr/bin/env python3
"""Fills a lumo data folder as a long-time user's would be: N pictures in the creation history
(each with its folder, its full-size JPEG and the media store's copy) and M finished videos
registered on the embedded server's store and already downloaded. Onboarding is marked done.

usage: seed.py --data DIR --server PATH/lumo-server [--pictures 1000] [--videos 100]
               [--picture-size 1536] [--resources Resources]
"""
import argparse, datetime, json, os, plistlib, shutil, sqlite3, subprocess, sys, urllib.request, uuid

KIND_BOOL, KIND_DATA = 1, 5


def picture(resources, size, out):
    """A full-size JPEG made from a packaged example (vips when present; else the example as is)."""
    source = os.path.join(resources, "content", "discover_image_1.jpg")
    if shutil.which("vips"):
        subprocess.run(["vips", "resize", source, out + "[Q=90]", str(size / 512)], check=True)
    else:
        shutil.copy(source, out)


def server_session(server, folder, videos, documents, video_file):
    proc = subprocess.Popen([server, "--data", folder, "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        first = proc.stdout.readline().strip()  # "lumo-server listening on ADDRESS:PORT"
        base = "http://" + first.rsplit(" ", 1)[-1]

        def call(method, path, body=None, token=None):
            request = urllib.request.Request(base + path, method=method,
                                             data=json.dumps(body or {}).encode())
            request.add_header("Content-Type", "application/json")
            if token:
                request.add_header("Authorization", "Bearer " + token)
            with urllib.request.urlopen(request) as answer:
                return json.loads(answer.read() or b"{}")

        account = call("POST", "/v1/accounts:signInAnonymously")
        uid, token = account["uid"], account["token"]
        os.makedirs(os.path.join(documents, "userVideos"), exist_ok=True)
        start = datetime.datetime(2024, 3, 5, 14, 0, 0)
        for i in range(videos):
            video_id = str(uuid.uuid4()).upper()
            when = (start - datetime.timedelta(minutes=i)).strftime("%Y-%m-%d %H:%M:%S +0000")
            fields = {"status": 3, "videoId": video_id, "prompt": "Waves under a purple sky, take %d" % i,
                      "modelDate": when, "isDeleted": 0, "videoUrl": base + "/unused/" + video_id + ".mp4"}
            call("PUT", "/v1/documents/videoModels/%s/models/%s" % (uid, video_id), {"fields": fields}, token)
            os.link(video_file, os.path.join(documents, "userVideos", video_id + ".mp4"))
        return {"token": token, "uid": uid}
    finally:
        proc.terminate()
        proc.wait(30)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--data", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--pictures", type=int, default=1000)
    parser.add_argument("--videos", type=int, default=100)
    parser.add_argument("--picture-size", type=int, default=1536)
    parser.add_argument("--resources", default=os.path.join(os.path.dirname(__file__), "..", "..", "Resources"))
    args = parser.parse_args()

    data = os.path.abspath(args.data)
    documents = os.path.join(data, "Documents")
    os.makedirs(os.path.join(documents, "PromptPhoto"), exist_ok=True)
    full = os.path.join(data, "full.jpg")
    picture(args.resources, args.picture_size, full)

    history = []
    start = datetime.datetime(2024, 3, 5, 14, 0, 0)
    for i in range(args.pictures):
        photo_id = str(uuid.uuid4()).upper()
        folder = os.path.join(documents, photo_id)
        os.makedirs(folder)
        os.link(full, os.path.join(folder, "PromptPhoto.jpg"))
        os.link(full, os.path.join(documents, "PromptPhoto", photo_id + ".jpg"))
        history.append({"photoId": photo_id, "promptPhotoUrl": "file://" + os.path.join(folder, "PromptPhoto.jpg"),
                        "promptText": "A lighthouse on a rocky cliff at dusk, take %d" % i,
                        "result": {"resultImage": "https://backend.example/" + photo_id + ".jpg"},
                        "upscaled": False, "createDate": start - datetime.timedelta(minutes=i)})

    session = server_session(os.path.abspath(args.server), os.path.join(data, "server"), args.videos, documents,
                             os.path.join(args.resources, "content", "video_1.mp4"))
    with open(os.path.join(data, "session.json"), "w") as out:
        json.dump(session, out)

    db = sqlite3.connect(os.path.join(data, "preferences.sqlite"))
    db.execute("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)")
    db.execute("INSERT OR REPLACE INTO preferences VALUES (?, ?, ?)",
               ("promptList", KIND_DATA, plistlib.dumps(history, fmt=plistlib.FMT_BINARY)))
    db.execute("INSERT OR REPLACE INTO preferences VALUES (?, ?, ?)", ("isOnboardingCompleted", KIND_BOOL, 1))
    db.commit()
    db.close()
    os.remove(full)
    print("seeded %s: %d pictures, %d videos (user %s)" % (data, args.pictures, args.videos, session["uid"]))


if __name__ == "__main__":
    sys.exit(main())
