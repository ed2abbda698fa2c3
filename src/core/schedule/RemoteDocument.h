#pragma once
// A document as the remote actions see it: the few things of the document and window side that
// the service's remote operations and forced commands ask for. The app layer's MyDocument is the
// one kind there is.
#include <string>

namespace zv {

class RemoteDocument {
  public:
    virtual ~RemoteDocument() = default;

    // Fetches the document at `serverPath` and checks it out, opens or prints it as asked.
    virtual void remoteDownload(const std::string& serverPath, bool save, bool open,
                                bool print) = 0;
    // Prints the document at `serverPath` ("printfiles3").
    virtual void remotePrint(const std::string& serverPath) = 0;
    // Checks in every registered document now.
    virtual void remoteForceSync() = 0;
    // Sends the user to the screen of the menu entry `id`.
    virtual void remoteGoTo(const std::string& id) = 0;
    // Takes the tab window away from the session and keeps it alive until the process ends.
    virtual void remoteReleaseTabWindow() = 0;
    // Brings the contacts tab to the front and runs `script` in its page (nothing without one).
    virtual void remoteRunInContacts(const std::string& script) = 0;
    // The orderly shutdown.
    virtual void remoteCloseApplication() = 0;
};

}  // namespace zv
