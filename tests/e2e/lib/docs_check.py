"""What the reference service and the scripted editor's ledger say about documents, for the
document tests. Usage: docs_check.py SERVICE_URL ADMIN_TOKEN COMMAND [ARGS...]

  latest-sha ID              the sha256 of the document's newest version
  checked-in ID              exit 0 when the file log holds a check-in report ("0") for ID
  holder ID                  the document's holder record as JSON (null when nobody holds it)
  saved LEDGER SUFFIX        the sha256 of the last save of a file whose path ends in SUFFIX
  markers-on-service LEDGER  exit 0 when every marker the editor saved is in some version of its
                             document on the service; lists the missing ones otherwise
"""
import hashlib
import json
import sys
import urllib.request

BASE, TOKEN, COMMAND, ARGS = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]


def admin(path, raw=False):
    req = urllib.request.Request(BASE + "/admin/" + path, headers={"X-Admin-Token": TOKEN})
    with urllib.request.urlopen(req, timeout=30) as r:
        body = r.read()
    return body if raw else json.loads(body)


def ledger(path):
    out = []
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line:
            out.append(json.loads(line))
    return out


def file_id_of(path):
    # "Offer (345).docx", "READONLY - Offer (345).docx", "345.docx"
    name = path.rsplit("/", 1)[-1]
    stem = name.rsplit(".", 1)[0]
    if stem.endswith(")") and "(" in stem:
        return stem[stem.rindex("(") + 1:-1]
    return stem


if COMMAND == "latest-sha":
    versions = admin("files/" + ARGS[0])["versions"]
    print(versions[-1]["sha256"] if versions else "")
elif COMMAND == "checked-in":
    log = admin("file-log")
    sys.exit(0 if any(e.get("file_id") == ARGS[0] and e.get("checkedout") == "0" for e in log) else 1)
elif COMMAND == "holder":
    print(json.dumps(admin("files/" + ARGS[0])["checked_out"]))
elif COMMAND == "saved":
    saves = [e for e in ledger(ARGS[0]) if e["event"] == "saved" and e["path"].endswith(ARGS[1])]
    if not saves:
        sys.exit(1)
    print(saves[-1]["sha256"])
elif COMMAND == "markers-on-service":
    wanted = {}
    for e in ledger(ARGS[0]):
        if e["event"] == "saved":
            wanted.setdefault(file_id_of(e["path"]), []).append(e["marker"])
    missing = []
    for fid, markers in sorted(wanted.items()):
        contents = []
        for v in admin("files/" + fid)["versions"]:
            contents.append(admin("files/%s/content?version=%d" % (fid, v["version"]), raw=True))
        for m in markers:
            if not any(m.encode() in c for c in contents):
                missing.append((fid, m))
    total = sum(len(m) for m in wanted.values())
    if missing:
        print("%d of %d saved edits are not on the service: %s" % (len(missing), total, missing))
        sys.exit(1)
    print("all %d saved edits of %d documents are on the service" % (total, len(wanted)))
elif COMMAND == "history-exact":
    # Every open starts from the newest version and appends one marker, so the newest version of
    # each document must be, byte for byte, the editor's last save, and it holds every marker
    # saved before: a lost update (an older copy checked in over a newer one) or a corrupted
    # version that still holds a marker fails here.
    saves = {}
    for e in ledger(ARGS[0]):
        if e["event"] == "saved":
            saves.setdefault(file_id_of(e["path"]), []).append(e)
    faults = []
    for fid, saved in sorted(saves.items()):
        versions = admin("files/" + fid)["versions"]
        if not versions:
            faults.append("%s: no version" % fid)
            continue
        newest = admin("files/%s/content?version=%d" % (fid, versions[-1]["version"]), raw=True)
        if hashlib.sha256(newest).hexdigest() != saved[-1]["sha256"]:
            faults.append("%s: the newest version is not the last save" % fid)
        lost = [e["marker"] for e in saved if e["marker"].encode() not in newest]
        if lost:
            faults.append("%s: the newest version lacks %d earlier edits" % (fid, len(lost)))
    if faults:
        print("; ".join(faults))
        sys.exit(1)
    print("the newest version of each of %d documents is its last save" % len(saves))
else:
    sys.exit("unknown command " + COMMAND)
