#include "platform/linux/EdsAddressBook.h"

#include "core/util/Log.h"
#include "platform/linux/GObjectPtr.h"

#include <libebook/libebook.h>

namespace zv {
namespace {

struct ErrorPtr {
    GError* error = nullptr;
    ~ErrorPtr() { g_clear_error(&error); }
    std::string text() const { return error ? error->message : "unknown error"; }
};

}  // namespace

AddressBookContents EdsAddressBook::readAll() {
    AddressBookContents contents;
    ErrorPtr err;
    auto registry =
        GObjectPtr<ESourceRegistry>::adopt(e_source_registry_new_sync(nullptr, &err.error));
    if (!registry) {
        logException("EdsAddressBook", err.text());
        contents.readable = false;
        return contents;
    }
    GList* sources =
        e_source_registry_list_enabled(registry.get(), E_SOURCE_EXTENSION_ADDRESS_BOOK);
    for (GList* l = sources; l; l = l->next) {
        auto* source = static_cast<ESource*>(l->data);
        ErrorPtr connectErr;
        // Waits until the book is online; 0 can hang far longer than a real wait.
        auto client = GObjectPtr<EClient>::adopt(e_book_client_connect_sync(
            source, static_cast<guint32>(-1), nullptr, &connectErr.error));
        if (!client) {
            log("EdsAddressBook: {} not read: {}", e_source_get_display_name(source),
                connectErr.text());
            continue;
        }
        GSList* found = nullptr;
        ErrorPtr queryErr;
        if (!e_book_client_get_contacts_sync(E_BOOK_CLIENT(client.get()),
                                             "(contains \"x-evolution-any-field\" \"\")", &found,
                                             nullptr, &queryErr.error)) {
            log("EdsAddressBook: {} not read: {}", e_source_get_display_name(source),
                queryErr.text());
            continue;
        }
        for (GSList* c = found; c; c = c->next) {
            gchar* text = e_vcard_to_string(E_VCARD(c->data), EVC_FORMAT_VCARD_30);
            if (text)
                contents.vcards.emplace_back(text);
            g_free(text);
        }
        g_slist_free_full(found, g_object_unref);
    }
    g_list_free_full(sources, g_object_unref);
    return contents;
}

}  // namespace zv
