// libFuzzer target for the desktop data the imports read: the bytes as vCard text (the address
// books' cards) and as iCalendar text (a calendar occurrence's event and series). Nothing may
// crash or throw, every person becomes exactly one record, and every record carries the members
// the service always expects.
//
// Build (not part of the default build):
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -I src \
//       fuzz/import_records_fuzz.cpp src/core/imports/VCard.cpp src/core/imports/DateText.cpp \
//       src/core/imports/ContactRecords.cpp src/core/imports/EventRecords.cpp \
//       src/core/util/Log.cpp -lfmt -o import_records_fuzz
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/imports/ContactRecords.h"
#include "core/imports/EventRecords.h"
#include "core/util/Log.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    zv::Log::setSink([](const std::string&) {});
    const std::string text(reinterpret_cast<const char*>(data), size);

    const auto cards = zv::vcard::parse(text);
    const zv::Json records = zv::contacts::buildContactRecords({text}, "K", 3600);
    check(records.size() <= cards.size());
    for (const auto& r : records) {
        for (const char* key : {"source_contact_id", "firstname", "lastname", "group", "dob"})
            check(r.contains(key) && r[key].is_string());
        for (const char* key : {"urls", "emails", "phones", "addresses", "ims", "sps"})
            check(r[key].is_array());
        (void)r.dump(-1, ' ', false, zv::Json::error_handler_t::replace);
    }

    zv::CalendarOccurrence o{text, text, 0, 3600, 0, false};
    const zv::Json event =
        zv::events::eventRecord({"c", "Calendar", zv::CalendarKind::Local}, o, 0);
    for (const char* key :
         {"calendar", "source_event_id", "title", "startDate", "endDate", "isAllDay"})
        check(event.contains(key));
    (void)event.dump(-1, ' ', false, zv::Json::error_handler_t::replace);
    return 0;
}
