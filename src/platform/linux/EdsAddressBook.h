#pragma once
// The address books of Evolution Data Server (the desktop's contacts store, also behind its
// online-account address books): every card of every enabled book, as vCard 3.0 text.
#include "core/platform/AddressBook.h"

namespace zv {

class EdsAddressBook : public AddressBook {
  public:
    AddressBookContents readAll() override;
};

}  // namespace zv
