"""A scripted desktop application for documents, registered as the default application of the
document types for a test. It opens the file it is given and keeps it open, as an office suite
does, "thinks" for a while, appends a line with a unique marker in place, keeps the file open a
little longer and ends. Every step goes to a ledger (one JSON object per line), so that the test
knows exactly what was saved.

Usage: fake_editor.py [--print] LEDGER CONFIG PATH
With --print (the "Print" action of its desktop entry) it only notes that it printed the file.
CONFIG is a JSON file: {"think": [MIN, MAX], "hold": [MIN, MAX], "hold_by_ext": {"xlsx": [A, B]},
"at_once": false} (seconds; "hold" is the time the file stays open after the save). With
"at_once" the editor saves the moment it has opened the file, within the second of the download.
"""
import hashlib
import json
import os
import random
import sys
import time
import uuid


def main():
    args = sys.argv[1:]
    printing = args[0] == "--print"
    if printing:
        args = args[1:]
    ledger, config_path, path = args[0], args[1], args[2]
    config = json.load(open(config_path))

    def note(event, **fields):
        fields.update(event=event, path=path, pid=os.getpid(), t=time.time())
        with open(ledger, "a") as out:
            out.write(json.dumps(fields) + "\n")

    if printing:
        with open(path, "rb") as f:
            note("printed", sha256=hashlib.sha256(f.read()).hexdigest())
        return

    try:
        f = open(path, "r+b")  # never creates the file
    except FileNotFoundError as e:
        note("missing", error=str(e))
        return
    except OSError as e:  # a read-only copy: the document cannot be changed
        note("refused", error=str(e))
        return
    note("opened")
    ext = path.rsplit(".", 1)[-1].lower() if "." in os.path.basename(path) else ""
    if not config.get("at_once"):
        # A user who thinks before the first save: never within the second of the download.
        time.sleep(max(1.2, random.uniform(*config.get("think", [1.2, 1.2]))))
    marker = "zv-e2e-edit " + uuid.uuid4().hex
    f.seek(0, os.SEEK_END)
    f.write(("\n" + marker + "\n").encode())
    f.flush()
    os.fsync(f.fileno())
    f.seek(0)
    content = f.read()
    note("saved", marker=marker, sha256=hashlib.sha256(content).hexdigest(), size=len(content))
    hold = config.get("hold_by_ext", {}).get(ext, config.get("hold", [0, 0]))
    time.sleep(random.uniform(*hold))
    f.close()
    note("closed")


if __name__ == "__main__":
    main()
