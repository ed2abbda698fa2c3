#!/usr/bin/python3
"""Checks the login request the client made, from the test server's request log.

Usage: check_login_request.py LOG EXPECT_JSON
EXPECT_JSON names what the device record must hold: {"host", "user", "local_root", "country",
"language", "tz_hours"}. Prints the decoded record and exits non-zero with a message naming
the first field that is wrong.
"""
import base64
import json
import re
import sys
import urllib.parse

SEPARATOR = "#^^~|~^^#"


def fail(message):
    print("login request: " + message, file=sys.stderr)
    sys.exit(1)


def b64text(value, name):
    try:
        return base64.b64decode(value, validate=True).decode("utf-8")
    except Exception as e:  # noqa: BLE001 - any decoding fault is a wrong request
        fail("%s is not Base64 of UTF-8 text (%r): %s" % (name, value, e))


def main():
    log_path, expect = sys.argv[1], json.loads(sys.argv[2])
    requests = [json.loads(line) for line in open(log_path, encoding="utf-8") if line.strip()]
    logins = [r for r in requests if r["path"] == "/ZorvLogin/login.php"]
    if not logins:
        fail("no request for /ZorvLogin/login.php")
    request = logins[0]
    query = request["query"]
    names = [p.split("=", 1)[0] for p in query.split("&")]
    if names != ["small", "addr", "ips", "usr", "wk", "c"]:
        fail("parameters are %s, expected small, addr, ips, usr, wk, c in that order" % names)
    # addr, ips and usr are plain Base64 (not percent-escaped), so they are read raw here.
    raw = dict(p.split("=", 1) for p in query.split("&"))
    if raw["small"] != "1" or raw["wk"] != "1":
        fail("small=%s wk=%s, expected 1 and 1" % (raw["small"], raw["wk"]))
    mac = b64text(raw["addr"], "addr")
    if mac and not re.fullmatch(r"[0-9a-f]{2}(:[0-9a-f]{2}){5}", mac):
        fail("addr decodes to %r, not a MAC address" % mac)
    ips = b64text(raw["ips"], "ips")
    if ips and not all(re.fullmatch(r"\d+\.\d+\.\d+\.\d+", ip) for ip in ips.split("|")):
        fail("ips decodes to %r, not IPv4 addresses joined by |" % ips)
    if raw["usr"] != "":
        fail("usr=%r although no login name was stored" % raw["usr"])
    c = urllib.parse.unquote(raw["c"])
    if re.search(r"[^A-Za-z0-9+/=]", c):
        fail("c does not unescape to Base64: %r" % c)
    fields = b64text(c, "c").split(SEPARATOR)
    print("device record:")
    for i, f in enumerate(fields, 1):
        print("  %2d %s" % (i, f))
    if len(fields) != 15:
        fail("the device record has %d fields, expected 15" % len(fields))
    checks = [
        (1, expect["host"], "host name"),
        (2, expect["user"], "user name"),
        (3, expect["local_root"], "local root"),
        (5, "_", "field 5"),
        (7, expect["country"], "country"),
        (8, expect["language"], "language"),
        (10, expect["tz_hours"], "time-zone offset in hours"),
        (11, "", "field 11"),
        (15, "1", "field 15"),
    ]
    for index, wanted, what in checks:
        if fields[index - 1] != wanted:
            fail("%s (field %d) is %r, expected %r" % (what, index, fields[index - 1], wanted))
    if not fields[5].startswith("MAC"):
        fail("OS text (field 6) is %r, expected MAC and a version" % fields[5])
    if not re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", fields[8]):
        fail("local time (field 9) is %r" % fields[8])
    if not re.fullmatch(r"\d+\.\d+\.\d+", fields[3]):
        fail("version (field 4) is %r" % fields[3])
    if not fields[12]:
        fail("date pattern (field 13) is empty")
    if fields[13] not in ("0", "1"):
        fail("24-hour flag (field 14) is %r" % fields[13])
    if not request["user_agent"].startswith("Mac ZVMAC "):
        fail("user agent is %r, expected the document user agent" % request["user_agent"])
    print("login request: ok")


if __name__ == "__main__":
    main()
