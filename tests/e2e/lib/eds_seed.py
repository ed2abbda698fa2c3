#!/usr/bin/python3
"""Seeds the private Evolution Data Server of a test: the vCards of a file into the built-in
address book, the events of an .ics file into a new local calendar. Prints "seeded N" per store.
Usage: eds_seed.py contacts FILE.vcf | eds_seed.py calendar TITLE FILE.ics"""
import sys

import gi

gi.require_version("EDataServer", "1.2")
gi.require_version("EBook", "1.2")
gi.require_version("EBookContacts", "1.2")
gi.require_version("ECal", "2.0")
gi.require_version("ICalGLib", "3.0")
from gi.repository import EBook, EBookContacts, ECal, EDataServer, ICalGLib  # noqa: E402

WAIT = 4294967295  # until connected; 0 can hang much longer


def cards(text):
    out, current = [], None
    for line in text.splitlines(keepends=True):
        if line.strip().upper() == "BEGIN:VCARD":
            current = [line]
        elif current is not None:
            current.append(line)
            if line.strip().upper() == "END:VCARD":
                out.append("".join(current))
                current = None
    return out


def seed_contacts(path):
    registry = EDataServer.SourceRegistry.new_sync(None)
    source = registry.ref_builtin_address_book()
    client = EBook.BookClient.connect_sync(source, WAIT, None)
    contacts = [EBookContacts.Contact.new_from_vcard(c) for c in cards(open(path).read())]
    client.add_contacts_sync(contacts, 0, None)
    print("seeded", len(contacts), flush=True)


def seed_calendar(title, path):
    registry = EDataServer.SourceRegistry.new_sync(None)
    source = EDataServer.Source.new(None, None)
    source.set_display_name(title)
    ext = source.get_extension(EDataServer.SOURCE_EXTENSION_CALENDAR)
    ext.set_backend_name("local")
    registry.commit_source_sync(source, None)
    client = ECal.Client.connect_sync(source, ECal.ClientSourceType.EVENTS, WAIT, None)
    top = ICalGLib.Component.new_from_string(open(path).read())
    n = 0
    comp = top.get_first_component(ICalGLib.ComponentKind.VEVENT_COMPONENT)
    comps = []
    while comp is not None:
        comps.append(comp.clone())
        comp = top.get_next_component(ICalGLib.ComponentKind.VEVENT_COMPONENT)
    for c in comps:
        client.create_object_sync(c, ECal.OperationFlags.NONE, None)
        n += 1
    print("seeded", n, flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "contacts":
        seed_contacts(sys.argv[2])
    else:
        seed_calendar(sys.argv[2], sys.argv[3])
