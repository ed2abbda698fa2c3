#pragma once
// An address book held in memory: the cards a test puts in, read back by readAll().
#include "core/platform/AddressBook.h"

namespace zv {

class FakeAddressBook : public AddressBook {
  public:
    AddressBookContents contents;
    int reads = 0;
    AddressBookContents readAll() override {
        ++reads;
        return contents;
    }
};

}  // namespace zv
