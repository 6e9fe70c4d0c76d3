"""A release server for the update check's tests: HTTPS on 127.0.0.1 with
the test certificate, one route prefix per answer. Prints its port, then
serves until killed."""
import http.server
import json
import ssl
import sys
import time

folder = sys.argv[1]
archive = {"url": "/downloads/builds/tovek-linux.tar.xz", "bytes": 1234, "sha256": "ab" * 32}


def manifest(release_id):
    return json.dumps({"schema": 1, "release_id": release_id, "published_at": "2026-12-01T10:00:00Z",
                       "protocol": {"major": 3, "minor": 1},
                       "platforms": {"linux-x64": archive, "windows-x64": archive}}).encode()


def padded(body, size):
    return body + b" " * (size - len(body))


newer = manifest("2026.11.7.8")
bodies = {
    "newer": newer,
    "same": manifest("2026.011.07.7"),
    "exact": padded(newer, 16384),
    "over": padded(newer, 16385),
    "garbage": newer + b" x",
    "stall": newer,
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        route, _, path = self.path[1:].partition("/")
        if "/" + path != "/downloads/latest.json" or (route not in bodies and route != "redirect"):
            return self.answer(404, b"")
        if self.headers.get("User-Agent") != "Tovek" or self.headers.get("Accept") != "application/json":
            return self.answer(400, b"")
        if route == "redirect":
            return self.answer(301, b"", [("Location", "/newer/downloads/latest.json")])
        if route == "stall":
            time.sleep(6)
        self.answer(200, bodies[route])


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(folder + "/server.pem", folder + "/server.key")
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
