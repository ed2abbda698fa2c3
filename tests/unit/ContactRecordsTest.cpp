// Contact records built from vCards: the display name the persons are sorted by, the members of
// the record, groups from categories and contact lists, labels, custom properties and dates.
#include "core/imports/ContactRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv {
namespace {

std::string card(const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

TEST(ContactDisplayName, FollowsCompanyAndNameOrder) {
    struct Case {
        const char* lines;
        const char* expected;
    } cases[] = {
        {"N:Smith;John;;;\nORG:Acme;\nKIND:org\n", "Acme"},
        {"N:Smith;John;;;\nORG:Acme;\nX-ABShowAs:COMPANY\n", "Acme"},
        {"N:Smith;John;;;\nORG:Acme;\nX-EVOLUTION-FILE-AS:Acme\n", "Acme"},
        {"N:Smith;John;;;\nKIND:org\n", "John Smith"},  // no organisation to show
        {"N:Smith;John;;;\nX-EVOLUTION-FILE-AS:Smith\\, John\n", "Smith John"},
        {"N:Smith;John;;;\nORG:Acme;\n", "John Smith"},
        {"N:;John;;;\n", "John"},
        {"N:Smith;;;;\n", "Smith"},
        {"FN:Nobody\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        const auto cards = vcard::parse(card(c.lines));
        ASSERT_EQ(cards.size(), 1u);
        EXPECT_EQ(contacts::displayName(cards[0]), c.expected);
    }
}

TEST(ContactRecords, AreSortedCaseInsensitivelyAndSkipContactLists) {
    const Json records = contacts::buildContactRecords(
        {card("UID:c\nN:Zimmer;Carla;;;\n"), card("UID:b\nN:Baker;bob;;;\n"),
         card("UID:list\nFN:Friends\nX-EVOLUTION-LIST:TRUE\n"
              "EMAIL;X-EVOLUTION-DEST-CONTACT-UID=c:carla@example.test\n"),
         card("UID:a\nN:Smith;John;;;\nORG:Acme\nKIND:org\n")},
        "K", 0);
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r["source_contact_id"]);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ContactRecords, CarryEveryMemberOfTheCard) {
    const std::string carla = card(
        "UID:c1\n"
        "N:Zimmer;Carla;Maria;Dr.;\n"
        "TITLE:Engineer\n"
        "ORG:Acme;Research\n"
        "NOTE:line one\\nline two\n"
        "CATEGORIES:Friends,Work\n"
        "BDAY:1980-05-17\n"
        "REV:2026-03-02T09:30:00Z\n"
        "X-CREATED:2026-01-01T08:00:00Z\n"
        "URL:https://example.test/carla\n"
        "EMAIL;TYPE=INTERNET,WORK:carla@example.test\n"
        "TEL;TYPE=CELL:+31 6 1\n"
        "item1.TEL:+31 6 2\n"
        "item1.X-ABLabel:_$!<Mobile>!$_\n"
        "item2.TEL:+31 6 3\n"
        "item2.X-ABLabel:Car\n"
        "item3.ADR;TYPE=HOME:;;Main Street 1;Utrecht;UT;3511 AA;Netherlands\n"
        "item3.X-ABADR:nl\n"
        "X-JABBER:carla@jabber.test\n"
        "IMPP;X-SERVICE-TYPE=Skype:skype:carla.z\n"
        "X-SOCIALPROFILE;TYPE=twitter;X-USER=carla;X-USERID=42:https://twitter.test/carla\n"
        "X-NAW-ID:77\n");
    const std::string list =
        card("UID:l1\nFN:Board\nX-EVOLUTION-LIST:TRUE\nEMAIL;X-EVOLUTION-DEST-CONTACT-UID=c1:x\n");
    const std::string bob = card("UID:b1\nN:Baker;Bob;;;\n");
    // One hour east of UTC.
    const Json records = contacts::buildContactRecords({carla, list, bob}, "KEY", 3600);
    ASSERT_EQ(records.size(), 2u);
    const Json& r = records[1];
    EXPECT_EQ(r["source_contact_id"], "c120260101090000000");
    EXPECT_EQ(r["import_key"], "KEY");
    EXPECT_EQ(r["naw_id"], "77");
    EXPECT_EQ(r["company_id"], "") << "no card carries X-COMPANY-ID";
    EXPECT_EQ(r["firstname"], "Carla");
    EXPECT_EQ(r["lastname"], "Zimmer");
    EXPECT_EQ(r["initials"], "Maria");
    EXPECT_EQ(r["prefix"], "Dr.");
    EXPECT_EQ(r["title"], "Engineer");
    EXPECT_EQ(r["company"], "Acme");
    EXPECT_EQ(r["department"], "Research");
    EXPECT_EQ(r["note"], "line one\nline two");
    EXPECT_EQ(r["group"], "Friends|Work|Board");
    EXPECT_EQ(r["dob"], "1980-05-17");
    EXPECT_EQ(r["creationDateTime"], "2026-01-01 09:00:00");
    EXPECT_EQ(r["lastModifiedDateTime"], "2026-03-02 10:30:00");
    EXPECT_EQ(r["urls"], Json::array({"https://example.test/carla"}));
    EXPECT_EQ(r["emails"], Json::array({"carla@example.test"}));
    EXPECT_EQ(r["phones"], Json::parse(R"([{"number":"+31 6 1","type":"Mobile"},
        {"number":"+31 6 2","type":"Mobile"},{"number":"+31 6 3","type":"Car"}])"));
    EXPECT_EQ(r["addresses"], Json::parse(R"([{"street":"Main Street 1","city":"Utrecht",
        "state":"UT","zip":"3511 AA","countrycode":"nl","country":"Netherlands","type":"Home"}])"));
    EXPECT_EQ(r["ims"], Json::parse(R"([{"user":"carla@jabber.test","service":"Jabber"},
        {"user":"carla.z","service":"Skype"}])"));
    EXPECT_EQ(r["sps"], Json::parse(R"([{"user":"carla","service":"twitter","id":"42",
        "url":"https://twitter.test/carla"}])"));

    // Bob: no creation date, so the id alone; X-NAW-ID is defined in the books but he has none.
    const Json& b = records[0];
    EXPECT_EQ(b["source_contact_id"], "b1");
    EXPECT_FALSE(b.contains("naw_id"));
    for (const char* key : {"group", "note", "dob", "creationDateTime", "title", "company"})
        EXPECT_EQ(b[key], "") << key;
    for (const char* key : {"urls", "emails", "phones", "addresses", "ims", "sps"})
        EXPECT_EQ(b[key], Json::array()) << key;
}

TEST(ContactRecords, ToleratesBrokenCards) {
    const Json records = contacts::buildContactRecords(
        {"garbage", card("N\nTEL;;;:\n:x\nBDAY:not a date\nREV:2026-13-40\n"),
         "BEGIN:VCARD\nN:Open;Card;;;\n"},
        "K", 0);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["dob"], "");
    EXPECT_EQ(records[0]["lastModifiedDateTime"], "");
}

TEST(ContactLabels, LoseTheBuiltInMarks) {
    EXPECT_EQ(contacts::cleanLabel("_$!<Mobile>!$_"), "Mobile");
    EXPECT_EQ(contacts::cleanLabel("Car"), "Car");
    EXPECT_EQ(contacts::cleanLabel("_$!<_$!<HomeFAX>!$_"), "HomeFAX");
}

}  // namespace
}  // namespace zv
