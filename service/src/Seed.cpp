/*
 * Builds the demo data set and writes it into the store: companies with their session parameter
 * record, users, menus, documents and their version bytes. The helpers in the unnamed namespace
 * return plain JSON values or byte strings and touch no store, while seedDemo and ensureInstaller
 * do the writing. For a document the record is added first and its bytes afterwards, joined by the
 * same kind and id. File contents are generated in memory, so seeding needs no sample files on
 * disk. The installer step checks for an existing version first and can be repeated, whereas
 * seedDemo adds its records unconditionally and expects an empty store.
 */
#include "Seed.h"

#include <nlohmann/json.hpp>

#include "Identity.h"
#include "Store.h"
#include "Zip.h"

namespace zvs {
using nlohmann::json;

namespace {

// The defaults are JSON nulls, so a menu entry carries the same six members whether or not it has
// a shortcut, separator or submenu. The arguments are positional: to give a submenu, a caller must
// also pass the two before it, as nullptr where they do not apply.
json entry(const std::string& caption, const std::string& cssId, int position,
           json shortcut = nullptr, json separator = nullptr, json submenu = nullptr) {
    // A braced list whose elements are pairs starting with a string becomes a JSON object; the
    // menus, captions and records below rely on the same rule. One element of another shape would
    // silently turn the whole value into an array.
    return {{"caption", caption},
            {"css_id", cssId},
            {"shortcut", std::move(shortcut)},
            {"has_separator", std::move(separator)},
            {"position", position},
            {"submenu", std::move(submenu)}};
}

// The main menu. Keys only give identity; the positions are deliberately not in key order, one
// caption per level carries "&amp;", and submenus hold separators and a nested submenu.
json mainMenu() {
    // Built before the contacts menu because entry takes the submenu by value; changes made to
    // importMenu after that call would not reach the menu.
    json importMenu = {{"i1", entry("Address book", "tm_import_contacts", 1)},
                       {"i2", entry("Calendars", "tm_import_calendars", 2)}};
    // The JSON object type sorts its members by key, so the order written here is lost. What fixes
    // the display order is the position member: "New contact" is written first but has position 2,
    // after "Contacts &amp; companies" with 1.
    json contacts = {{"c2", entry("New contact", "tm_new_contact", 2, "n")},
                     {"c1", entry("Contacts &amp; companies", "tm_goto_contacts", 1, "k")},
                     {"c3", entry("Import", "tm_import", 3, nullptr, 1, importMenu)}};
    json documents = {{"d1", entry("Files", "tm_files", 1, "f")},
                      {"d2", entry("Scan document", "tm_scan", 2, nullptr, 1)},
                      {"d3", entry("Templates", "tm_templates", 3)}};
    json help = {{"h3", entry("Extra help", "tm_extra_help_videos", 3)},
                 {"h1", entry("Support chapters", "tm_support_chapter_id_12", 1)},
                 {"h2", entry("Questions &amp; answers", "qa_admin_overview", 2, nullptr, 1)}};
    // The two nulls in these calls stand for shortcut and separator, which the top level does not
    // use; the last argument hangs the whole submenu under the entry.
    return {{"m3", entry("Help", "tm_help", 3, nullptr, nullptr, help)},
            {"m1", entry("Contacts", "tm_contacts", 1, nullptr, nullptr, contacts)},
            {"m2", entry("Documents", "tm_documents", 2, nullptr, nullptr, documents)}};
}

// Wraps the items in a single top entry, so a module menu has the same nesting as the main menu:
// one level keyed "m1" whose submenu holds the actual commands.
json moduleMenu(const std::string& caption, const std::string& id, const json& items) {
    return {{"m1", entry(caption, id, 1, nullptr, nullptr, items)}};
}

// The keys are numbers written as strings, because JSON object keys must be strings and the braced
// list would otherwise become an array. The mark %1 is stored as it stands; nothing here fills it
// in.
json captions() {
    return {
        {"510", "Zorvane CRM"},
        {"320", "Save as draft?"},
        {"2777", "Do you really want to close all opened tabs?"},
        {"54", "Ok"},
        {"55", "Cancel"},
        {"1349", "Yes"},
        {"1350", "No"},
        {"3340", "Home dashboard"},
        {"3398", "There are no events to import for selected calendars!"},
        {"3397", "Please select at least one calendar to import!"},
        {"3394", "Import calendar(s)"},
        {"3411", "Zorvane detected %1 events to be imported. Do you want to continue?"},
        {"3414", "You are still importing events...do you confirm you want to close the window?"},
        {"3565", "Click the button below to prevent Zorvane from closing for safety reasons."},
        {"3566", "Resume work"},
        {"3603",
         "This document might be open by user '%1'.\n\nDo you want to take the ownership of "
         "this document?"},
        // The service sends more captions than the client uses.
        {"9001", "Unused caption"}};
}

// The flag decides whether the member "is_minimized" exists at all, not which value it has. With
// false it is left out, so a reader has to cope with its absence.
json webPage(int id, const std::string& title, const std::string& icon, bool minimized) {
    json p = {{"id", id}, {"title", title}, {"icon", icon}, {"is_sizable", 1}};
    if (minimized)
        p["is_minimized"] = 0;
    return p;
}

// The stored part of a company's session parameter record. The links of "tabs_screens" and
// "internal_urls" depend on the address the service runs at and on the user, so the stored
// screens name only their page; the REST layer completes them per request.
json companyRecord(bool blocked) {
    auto screen = [](int pos, const char* key, const char* title, const char* page,
                     const char* menu) {
        return json{{"pos", pos}, {"key", key}, {"title", title}, {"page", page}, {"menu", menu}};
    };
    // Flags are written as the numbers 0 and 1, not as JSON booleans, so blocked is converted too.
    // The two empty URL lists need json::array(), since a bare pair of braces would not give an
    // array; "popup_urls" becomes one by itself because its elements are plain strings and not
    // pairs.
    return {
        {"captions", captions()},
        {"allow_tabs_tearing", 1},
        {"allow_backup", 1},
        {"use_laravel_email", 0},
        {"hd_main", 0},
        {"is_blocked", blocked ? 1 : 0},
        {"use_laravel_megamenu", 0},
        {"autoclose_during_night", 0},
        {"sync_snapshot", 1},
        {"laravel_zone", "D"},
        {"web_pages",
         {{"page=crm/crm", webPage(1, "crm", "contacts", true)},
          {"page=crm/loader", webPage(2, "Dashboard", "dashboard", false)},
          {"page=inbox/inbox", webPage(3, "inbox", "inbox", false)},
          {"page=agenda/agenda", webPage(4, "agenda", "agenda", false)},
          {"page=task/tasks", webPage(5, "tasks", "tasks", false)},
          {"page=files/files", webPage(6, "files", "files", false)},
          {"page=projects/projects", webPage(7, "projects", "projects", false)},
          {"page=zv_email", webPage(8, "email", "email", false)}}},
        {"inline_urls", json::array()},
        {"external_urls", json::array()},
        {"popup_urls",
         {"pages/chat/chat.php", "zv_show_tasks", "page=invoice/invoice", "page=call/frm",
          "QA/filters.php"}},
        {"tabs_screens",
         {{"C", screen(2, "C", "CRM", "crm/crm", "tm_goto_contacts_from_login")},
          {"D", screen(1, "D", "Home dashboard", "crm/loader", "tm_goto_home_dashboard")},
          {"I", screen(3, "I", "Inbox", "inbox/inbox", "tm_goto_inbox")},
          {"A", screen(4, "A", "Agenda", "agenda/agenda", "tm_goto_agenda")}}},
    };
}

// A minimal word-processing document that office programs open.
std::string docx(const std::string& text) {
    // The package needs three parts that refer to each other by name: this one gives the content
    // type of each part, the next points to the main document, and the last holds the text.
    // Renaming a part means changing it here, in the relationship target and in the archive list
    // below.
    const std::string types =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
        R"(</Types>)";
    // The target has no leading slash because it is relative to the package root, while the
    // PartName above is absolute. Both mean the entry "word/document.xml".
    const std::string rels =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
        R"(</Relationships>)";
    // The text is inserted without XML escaping, so callers must pass text free of "<" and "&".
    // The captions used for the demo files meet this.
    const std::string document =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
        R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
        "<w:body><w:p><w:r><w:t>" +
        text + "</w:t></w:r></w:p></w:body></w:document>";
    return makeZip(
        {{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {"word/document.xml", document}});
}

// The archive has just two entries, the type and the text. The mimetype entry comes first, which
// is where the OpenDocument packaging rules expect it. As in docx, the text is not escaped.
std::string officeContainer(const std::string& mimetype, const std::string& text) {
    return makeZip({{"mimetype", mimetype}, {"content.xml", "<content>" + text + "</content>"}});
}

// Writes a one-page PDF by hand, keeping track of byte positions because the cross-reference table
// at the end addresses objects by their offset in the file. The text lands in a PDF string between
// parentheses, so it must not hold a backslash or an unbalanced parenthesis.
std::string pdf(const std::string& text) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // Built before the objects because its byte count goes into the /Length of object 4. For
    // "Report" it is 24 bytes before the text, 6 of text and 7 after it, so 37.
    const std::string stream = "BT /F1 18 Tf 40 760 Td (" + text + ") Tj ET";
    // An object's number is its place in this list plus one, and references such as "4 0 R" depend
    // on that. Inserting or moving an object means renumbering the references, and the trailer's
    // /Root as well if the catalog moves.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
        "/Resources << /Font << /F1 5 0 R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"};
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The header line is 9 bytes long, so object 1 starts at 9; that object takes 49 bytes
        // with its wrapping, which puts object 2 at 58.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The table has one more entry than there are objects, since entry 0 is the head of the free
    // list: five objects give "0 6".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, hence the ten padded digits and the
        // space before the line break. Offset 9 becomes "0000000009 00000 n " plus the newline.
        // The 32-byte buffer leaves room for the terminating zero.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    // startxref must give the position of the word "xref", which is why the length was saved
    // before the table was appended. Readers start from the end of the file and find the objects
    // through this number.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

std::string png() {
    // A 1 x 1 transparent image.
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
        0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The length is passed explicitly because the data contains zero bytes; building the string
    // from the pointer alone would stop at the first one.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Holds pointers to string literals, which live as long as the program, so the table in seedDemo
// can be filled by position without copies.
struct DemoFile {
    const char* cid;
    const char* id;
    const char* ext;
    const char* desc;
};

// Picks the generator by extension. An extension without a case of its own, such as "txt", is no
// error and gives the text with a newline. For "png" the text is ignored, so versions of an image
// would have identical bytes.
std::string demoBytes(const std::string& ext, const std::string& text) {
    if (ext == "docx")
        return docx(text);
    if (ext == "xlsx") {
        return officeContainer("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                               text);
    }
    if (ext == "pptx") {
        return officeContainer(
            "application/vnd.openxmlformats-officedocument.presentationml.presentation", text);
    }
    if (ext == "odt")
        return officeContainer("application/vnd.oasis.opendocument.text", text);
    if (ext == "pdf")
        return pdf(text);
    if (ext == "png")
        return png();
    return text + "\n";
}

}  // namespace

// Returns at once when a version is already stored under this number, so it can be called
// repeatedly without piling up duplicates. The version string itself serves as the document id.
void ensureInstaller(Store& store, const std::string& version) {
    if (store.latestVersion("installer", version))
        return;
    store.addDocument(
        {"installer", version, "", "zvmac_dd/" + version, "Zorvane " + version, "zip"});
    const std::string app = "Zorvane.app/";
    // The trailing slash marks the first entry as a folder, and the third member is the Unix mode
    // in octal. The start script needs 0755 to be executable after unpacking; the VERSION file
    // gets by with 0644. For "1.0.0" the script prints "Zorvane 1.0.0".
    const std::string archive = makeZip({
        {app, "", 0755},
        {app + "VERSION", version + "\n", 0644},
        {app + "zorvane", "#!/bin/sh\necho \"Zorvane " + version + "\"\n", 0755},
    });
    store.addVersionBytes("installer", version, archive, "Zorvane_" + version + ".zip");
}

// Meant for an empty store: the service calls it when the store reports itself empty at start, and
// again right after a wipe. It does not look for existing records.
void seedDemo(Store& store) {
    store.addCompany("12", companyRecord(false));
    store.addCompany("20001", companyRecord(false));
    store.addCompany("13", companyRecord(true));

    // The seed's users all have the password "demo"; it is stored only as a salted hash.
    const std::string password = hashPassword("demo");
    // The hash is computed once and shared, so the five users carry an identical string. The
    // number "1" appears under both company 20001 and company 13, so a user is identified by
    // company and number together, not by the number alone.
    const User users[] = {
        {0, "12", "7", "demo@zorvane.test", "Demo User", "successlogin", password},
        {0, "12", "8", "init@zorvane.test", "Init User", "init", password},
        {0, "12", "9", "login@zorvane.test", "Login User", "login", password},
        {0, "20001", "1", "big@zorvane.test", "Big Company User", "successlogin", password},
        {0, "13", "1", "blocked@zorvane.test", "Blocked User", "successlogin", password},
    };
    for (const auto& u : users) store.addUser(u);

    store.setMenu("", mainMenu());
    store.setMenu(
        "home_dashboard",
        moduleMenu("Dashboard", "tm_dashboard",
                   {{"a1", entry("Refresh", "tm_dashboard_refresh", 1, "r")},
                    {"a2", entry("Widgets &amp; layout", "tm_dashboard_widgets", 2, nullptr, 1)}}));
    store.setMenu("inbox", moduleMenu("Inbox", "tm_inbox",
                                      {{"b1", entry("New message", "tm_inbox_new", 1, "m")},
                                       {"b2", entry("Archive", "tm_inbox_archive", 2)}}));
    store.setMenu("agenda", moduleMenu("Agenda", "tm_agenda",
                                       {{"g1", entry("New appointment", "tm_agenda_new", 1, "e")},
                                        {"g2", entry("Today", "tm_agenda_today", 2, nullptr, 1)}}));

    const DemoFile files[] = {
        {"12", "345", "docx", "Offer"},          {"12", "346", "xlsx", "Budget 2024"},
        {"12", "347", "pptx", "Sales pitch"},    {"12", "348", "odt", "Meeting notes"},
        {"12", "349", "pdf", "Signed contract"}, {"12", "350", "png", "Company logo"},
        {"12", "351", "txt", "Read me"},         {"20001", "900", "docx", "Annual report"},
    };
    // Path, download name and bytes derive from one table row: for 345 the path is
    // "zvbestanden/12/345.docx", the name "345.docx" and the text "Offer, version 1". The version
    // in the text lets a reader tell which upload was served.
    for (const auto& f : files) {
        const std::string path = std::string("zvbestanden/") + f.cid + "/" + f.id + "." + f.ext;
        store.addDocument({"file", f.id, f.cid, path, f.desc, f.ext});
        const std::string name = std::string(f.id) + "." + f.ext;
        store.addVersionBytes("file", f.id, demoBytes(f.ext, std::string(f.desc) + ", version 1"),
                              name);
    }
    // The offer has a history, so that versions can be listed and fetched.
    store.addVersionBytes("file", "345", demoBytes("docx", "Offer, version 2"), "345.docx");

    // A template belongs to no company, so its company member is empty, and its id is a word
    // instead of a number.
    store.addDocument(
        {"template", "offer", "", "zvtemplates/offer.dotx", "Offer template", "dotx"});
    store.addVersionBytes("template", "offer", docx("Offer template"), "offer.dotx");

    // A temporary file uses its full name, extension included, as its id, and unlike the template
    // it is bound to company 12.
    store.addDocument({"temp", "report.pdf", "12", "zvtmp/report.pdf", "Report", "pdf"});
    store.addVersionBytes("temp", "report.pdf", pdf("Report"), "report.pdf");

    // The announced version and the installer come from the same constant, so the version a client
    // is told about has an archive to download.
    store.setSetting("client_version", kDefaultClientVersion);
    ensureInstaller(store, kDefaultClientVersion);
}

}  // namespace zvs
