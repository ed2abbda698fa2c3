#pragma once
// One transfer of one document between the client and the service.
//
// A download asks for the document with the REST request its service-side path calls for (or a
// plain GET of the legacy address), reads the answer's framing ("OK_|size|bytes") and streams the
// bytes into a temporary file beside the place the caller will put the document. The caller's done
// operation moves it into place with moveReceivedFileTo(), an atomic rename, so a failed or cut
// transfer never leaves a partial file where a good one was. An upload streams the local file from
// disk inside a multipart form. Memory does not grow with the document either way.
//
// The object keeps itself alive while its connection runs and until its done or error operation
// has returned; exactly one of the two is called, once, on the main thread.
#include "core/api/DownloadFraming.h"
#include "core/platform/Http.h"
#include "core/session/AppContext.h"
#include "core/util/Sha256.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zv {

class ManageFile : public std::enable_shared_from_this<ManageFile> {
  public:
    using Callback = std::function<void(ManageFile& transfer)>;
    // Download progress on the 0 to 100 scale.
    using Progress = std::function<void(double percent)>;

    // The identification derived from a service-side path (the first rule that applies wins).
    struct PathIdentity {
        std::string templateId, filenameSync, filename, fileVersionId, tmpfilename;
    };
    static PathIdentity classifyPath(const std::string& filePath, const std::string& serverURL);

    // Starts a transfer. `operation` "d" downloads the service-side `filePath`, "u" uploads the
    // local file `filePath`; any other text does nothing. For a download, `downloadTo` is where
    // the caller will put the document: the temporary file is made beside it (or in the system's
    // temporary folder when it is empty). A failure before any connection exists ("no file data",
    // "no url request", "no url connection") calls `error` before this returns.
    // The result may be ignored: the transfer keeps itself alive.
    static std::shared_ptr<ManageFile> initWithURL(
        AppContext& context, const std::string& serverURL, const std::string& filePath,
        const std::string& fileId, const std::string& operation, Callback done, Callback error,
        Progress progress = {}, const std::string& downloadTo = "");

    ~ManageFile();
    ManageFile(const ManageFile&) = delete;
    ManageFile& operator=(const ManageFile&) = delete;

    // Stops a running transfer at the user's request: the error operation is called (its
    // errResponse() is "cancelled"), and nothing of a download is left in place.
    void cancel();
    bool cancelled() const { return cancelled_; }
    // Whether done or error has been called.
    bool operationEnded() const { return ended_; }

    // ---- What the delegate reads
    const std::string& errResponse() const { return m_errResponse; }
    // The temporary file holding the downloaded bytes ("" before a download has begun writing,
    // and after the file has been moved or deleted).
    const std::string& receivedFilePath() const { return tempPath_; }
    std::uint64_t receivedSize() const { return receivedBytes_; }
    // SHA-256 of the downloaded bytes, computed while they were written (so that the copy need
    // not be read again to know what it held when it arrived); "" before the download has ended.
    const std::string& receivedDigest() const { return receivedDigest_; }
    // The downloaded bytes, read back from the temporary file; for small answers only.
    std::string receivedData() const;
    // Moves the downloaded file to `target`, replacing what is there in one step (after flushing
    // it to disk). Answers false, with the reason in `error`, when it could not be moved; the
    // temporary file is then still removed when the transfer object goes away.
    bool moveReceivedFileTo(const std::string& target, std::string* error = nullptr);

    const std::string& serverURL() const { return m_serverURL; }
    const std::string& filePath() const { return m_filePath; }
    const std::string& fileId() const { return m_fileId; }
    const std::string& templateId() const { return m_templateId; }
    const std::string& filename() const { return m_filename; }
    const std::string& tmpfilename() const { return m_tmpfilename; }
    const std::string& filenameSync() const { return m_filenameSync; }
    const std::string& fileVersionId() const { return m_fileVersionId; }
    const std::string& operation() const { return m_operation; }
    bool operationDidSucceed() const { return m_operationDidSucceed; }
    std::int64_t downloadSize() const { return m_downloadSize; }

  private:
    ManageFile(AppContext& context, std::string serverURL, std::string filePath, std::string fileId,
               std::string operation, Callback done, Callback error, Progress progress,
               std::string downloadTo);

    void download();
    void upload();
    void finishOperation(std::optional<HttpRequest> request);
    void operationSucceeded(bool succeeded);

    void didReceiveData(std::string_view chunk);
    void didFinishLoading(int status);
    void didFailWithError(const std::string& error);
    void refuse();
    void writeBody(std::string_view bytes);
    void failWhileRunning(const std::string& error);
    bool openTemporaryFile();
    void closeTemporaryFile();
    void removeTemporaryFile();

    AppContext& context_;
    Callback m_doneSelector1;
    Callback m_errorSelector1;
    std::string m_serverURL;
    std::string m_filePath;
    std::string m_fileId;
    std::string m_templateId;
    std::string m_filename;
    std::string m_tmpfilename;
    std::string m_filenameSync;
    std::string m_fileVersionId;
    Progress m_pb1;
    std::string m_operation;
    bool m_operationDidSucceed = true;
    std::string m_errResponse;
    bool m_firstChunck = false;
    std::int64_t m_downloadSize = 0;

    DownloadFraming framing_;
    std::string downloadTo_;
    std::string tempPath_;
    int tempFd_ = -1;
    std::uint64_t receivedBytes_ = 0;
    bool cancelled_ = false;
    Sha256 bodyDigest_;
    std::string receivedDigest_;
    std::string uploadAnswer_;
    std::unique_ptr<HttpTransfer> transfer_;
    bool ended_ = false;  // done or error has been called
};

}  // namespace zv
