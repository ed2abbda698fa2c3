#!/usr/bin/python3
"""A tiny web server for the client's end-to-end tests.

It serves one login page (the file given with --login-page) for /ZorvLogin/login.php, answers
every other path with 404, and appends each request as one JSON line ({"method", "path",
"query", "user_agent"}) to the --log file, so that a test can see what the client asked for.
The first line on standard output is "listening on http://127.0.0.1:PORT".
"""
import argparse
import http.server
import json
import sys
import threading
import urllib.parse


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--login-page", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    with open(args.login_page, "rb") as f:
        login_page = f.read()
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        def record(self):
            parts = urllib.parse.urlsplit(self.path)
            entry = {
                "method": self.command,
                "path": parts.path,
                "query": parts.query,
                "user_agent": self.headers.get("User-Agent", ""),
            }
            with lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")
            return parts.path

        def answer(self, status, body, content_type="text/html; charset=utf-8"):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def do_GET(self):
            path = self.record()
            if path == "/ZorvLogin/login.php":
                self.answer(200, login_page)
            elif path.startswith("/report/"):
                self.answer(200, b"ok", "text/plain")
            else:
                self.answer(404, b"not found", "text/plain")

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            self.record()
            self.answer(404, b"not found", "text/plain")

        do_HEAD = do_GET

        def log_message(self, fmt, *a):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    print("listening on http://127.0.0.1:%d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
