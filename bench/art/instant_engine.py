#!/usr/bin/env python3
"""An image engine that answers at once, for bench/art/run.sh: every txt2img request gets a flat
grey PNG of the size asked for, so that the time from Generate to the result is the app's and the
server's own work, with no rendering in it. Writes its port to the file named by argv[1]."""
import base64, http.server, json, struct, sys, zlib


def png(width, height):
    row = b"\x00" + b"\x80\x80\x80" * width
    raw = zlib.compress(row * height, 6)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", raw) + chunk(b"IEND", b""))


class Engine(http.server.BaseHTTPRequestHandler):
    def reply(self, value):
        body = json.dumps(value).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        request = json.loads(self.rfile.read(int(self.headers.get("Content-Length", 0))) or b"{}")
        width, height = int(request.get("width", 512)), int(request.get("height", 512))
        self.reply({"images": [base64.b64encode(png(width, height)).decode()]})

    def do_GET(self):
        self.reply({"progress": 0, "state": {"job_count": 0}})

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Engine)
with open(sys.argv[1], "w") as out:
    out.write(str(server.server_address[1]))
server.serve_forever()
