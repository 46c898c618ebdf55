#!/usr/bin/env python3
"""A stand-in for the release service for the Windows HTTPS client under Wine: HTTPS on loopback
with the certificate and key given, one server per identity, each on a free port. Prints one
line "ports <port> ..." once every server listens, then serves until stdin closes.

  release_server.py [--publish <folder>] <certificate> <key> [<certificate> <key> ...]

Paths: /api/v1/releases/latest answers {"data": <folder>/release.json} (404 while that file is
missing), /files/<name> answers the bytes of <folder>/<name>, both with --publish only;
/echo answers the request it received as JSON (method, target, lower-case headers, body);
/redirect?to=<url> answers 302 to that address; /status/<n> answers n with {"message": "..."};
/slow answers after 3 s."""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    published = None  # the folder of --publish

    def send_bytes(self, status, data, content_type, headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def publish(self, path):
        if path == "/api/v1/releases/latest":
            release = os.path.join(self.published, "release.json")
            if not os.path.exists(release):
                return self.answer(404, {"message": "no release"})
            with open(release, encoding="utf-8") as file:
                return self.answer(200, {"data": json.load(file)})
        name = os.path.basename(path[len("/files/"):])
        try:
            with open(os.path.join(self.published, name), "rb") as file:
                data = file.read()
        except OSError:
            return self.answer(404, {"message": "not found"})
        self.send_bytes(200, data, "application/octet-stream")

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        self.send_bytes(status, json.dumps(body).encode(), "application/json", headers)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        url = urlsplit(self.path)
        if self.published and (url.path == "/api/v1/releases/latest" or url.path.startswith("/files/")):
            self.publish(url.path)
        elif url.path == "/echo":
            headers = {name.lower(): value for name, value in self.headers.items()}
            self.answer(200, {"method": self.command, "target": self.path, "headers": headers, "body": body})
        elif url.path == "/redirect":
            self.answer(302, {}, [("Location", parse_qs(url.query)["to"][0])])
        elif url.path.startswith("/status/"):
            self.answer(int(url.path.rsplit("/", 1)[1]), {"message": "status " + url.path.rsplit("/", 1)[1]})
        elif url.path == "/slow":
            time.sleep(3)
            self.answer(200, {})
        else:
            self.answer(404, {"message": "not found"})

    do_GET = do_POST = handle_any


def serve(certificate, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    pairs = sys.argv[1:]
    if pairs[:1] == ["--publish"]:
        Handler.published = pairs[1]
        pairs = pairs[2:]
    ports = [serve(pairs[at], pairs[at + 1]) for at in range(0, len(pairs), 2)]
    print("ports", *ports, flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
