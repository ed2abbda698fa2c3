#pragma once
// The user's address books: every card of every enabled book, as vCard text. The contact records
// are built from the cards by the core (core/imports/ContactRecords.h), so that the real address
// book and the tests' in-memory one go through the same code.
// Real: Evolution Data Server (src/platform/linux/EdsAddressBook.h). Tests: FakeAddressBook.
#include <string>
#include <vector>

namespace zv {

struct AddressBookContents {
    // False when the address books could not be read at all (no address-book service, no
    // permission); the cards are then empty.
    bool readable = true;
    // One vCard per card, in the books' order. Contact lists (group cards) are included: they
    // name the groups their members belong to.
    std::vector<std::string> vcards;
};

class AddressBook {
  public:
    virtual ~AddressBook() = default;
    // Blocks until every enabled address book has been read.
    virtual AddressBookContents readAll() = 0;
};

}  // namespace zv
