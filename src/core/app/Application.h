#pragma once
// The application object: owns the context and the documents, and answers the desktop's quit
// request. main() builds the platform seams, creates one Application, calls start() and runs
// the main loop.
#include "core/session/AppContext.h"

#include <memory>

namespace zv {

class DocumentController;

class Application {
  public:
    Application(Settings settings, Platform& platform);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates the start document and its window, as the document controller does at launch:
    // the start window loads and shows the login page.
    void start();

    // The desktop asked the application to quit (window manager, session end, Ctrl+Q).
    // Answers true when the application may terminate now.
    bool applicationShouldTerminate();

    // The desktop session is ending (a signal, the session manager): the orderly shutdown runs
    // without any question, as the "forceexit" command's does: the changed documents are checked
    // in, the station's check-outs reset and the session logged off. Returns when it is done;
    // the caller then ends the main loop. Nothing to do on the login page.
    void endSession();

    AppContext& context();

    // The documents, and the start-up hooks through which the service's answers reach the
    // start window (set them before start()).
    DocumentController& documents();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv
