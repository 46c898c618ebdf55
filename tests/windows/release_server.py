#!/usr/bin/env python3
"""A stand-in for the release service for the Windows HTTPS client under Wine: HTTPS on loopback
with the certificate and key given, one server per identity, each on a free port. Prints one
line "ports <port> ..." once every server listens, then serves until stdin closes.

Paths: /echo answers the request it received as JSON (method, target, lower-case headers, body);
/redirect?to=<url> answers 302 to that address; /status/<n> answers n with {"message": "..."};
/slow answers after 3 s."""
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, headers=()):
        data = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)
        self.close_connection = True

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        url = urlsplit(self.path)
        if url.path == "/echo":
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
    ports = [serve(pairs[at], pairs[at + 1]) for at in range(0, len(pairs), 2)]
    print("ports", *ports, flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
