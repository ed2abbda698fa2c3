#pragma once
// Fetching a document of the service into the documents folder and doing with it what was asked:
// registering it (a check-out), opening, printing or exporting it, or opening a read-only copy.
// One request value says what is wanted; the flow keeps it from the link analysis through the
// in-use test and the ownership question to the download's end.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zv {

struct AppContext;
class DocumentWorkspace;
class ManageFile;

struct DocumentRequest {
    // ---- What the caller asks for
    std::string serverPath;   // as the page or the service names it
    bool checkOut = false;    // the copy is the user's to edit: registered and checked in later
    bool open = false;        // opened in the user's application once here
    bool print = false;       // printed once here
    bool exportFile = false;  // moved into exportFolder (and renamed to exportName) once here
    bool readOnly = false;    // opened as a locked read-only copy beside the documents
    std::string exportFolder, exportName;

    // ---- What the analysis of the server path made of it
    std::string url;                 // the legacy transfer address
    std::string localPath;           // where the copy is written
    std::string documentServerPath;  // the server path the registry line names
    std::string fileId, fileExt;
    bool isTemplate = false;
    // The download is registered: a check-out of a document with a file id, a restore, a template.
    bool track = false;

    static DocumentRequest checkOutAndOpen(std::string serverPath) {
        DocumentRequest r;
        r.serverPath = std::move(serverPath);
        r.checkOut = true;
        r.open = true;
        return r;
    }
    static DocumentRequest openReadOnly(std::string serverPath) {
        DocumentRequest r = checkOutAndOpen(std::move(serverPath));
        r.readOnly = true;
        return r;
    }
    static DocumentRequest printOnly(std::string serverPath) {
        DocumentRequest r;
        r.serverPath = std::move(serverPath);
        r.print = true;
        return r;
    }
    static DocumentRequest exportTo(std::string serverPath, std::string folder, std::string name) {
        DocumentRequest r;
        r.serverPath = std::move(serverPath);
        r.exportFile = true;
        r.exportFolder = std::move(folder);
        r.exportName = std::move(name);
        return r;
    }
};

// Where a running download is shown (the progress bar of the tab that asked). Each call may find
// nothing to draw on.
class TransferProgressView {
  public:
    virtual ~TransferProgressView() = default;
    // The bar at 0 with the document's name.
    virtual void transferStarted(const std::string& shownName) = 0;
    virtual void transferPercent(double percent) = 0;
    virtual void transferAmounts(const std::string& shownName, std::uint64_t received,
                                 std::uint64_t total, double elapsedSeconds) = 0;
    // What the bar's Cancel button does.
    virtual void transferCancel(std::function<void()> cancel) = 0;
    virtual void transferEnded() = 0;
};

class DocumentTransfer : public std::enable_shared_from_this<DocumentTransfer> {
  public:
    // The view is held weakly; while a download runs its owner is kept alive, as the completion
    // restores the transfer flags even when the tab that asked has closed meanwhile.
    DocumentTransfer(AppContext& ctx, std::weak_ptr<TransferProgressView> view);

    // Dropped while another transfer runs or the application closes.
    void start(DocumentRequest request);

    // Analyses the server path into the request (and the current-transfer fields of the
    // session); the legacy transfer address, "" when the path names no file the client may write.
    std::string analyse(DocumentRequest& request, const std::string& operation, bool forTimestamp);

    // 0 nobody holds the document, 1 this user at this station does, 2 somebody else does
    // (`message` is then the take-over question).
    int checkedOutState(const std::string& fileId, std::string* message);

    // Prints a local file through the print seam; what cannot be printed is said to the user.
    void printLocal(const std::string& path);

  private:
    void download(DocumentRequest request);
    void onDone(DocumentRequest& request, ManageFile& transfer);
    void onError(const DocumentRequest& request, ManageFile& transfer);
    void finish(const DocumentRequest& request);
    void keepChangedCopy(DocumentWorkspace& ws, const DocumentRequest& request);

    AppContext& ctx_;
    std::weak_ptr<TransferProgressView> view_;
};

}  // namespace zv
