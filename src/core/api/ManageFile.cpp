#include "core/api/ManageFile.h"

#include "core/api/ApiText.h"
#include "core/api/MultipartBody.h"
#include "core/api/Tindlemoor_ZVAPI_Calls.h"
#include "core/session/Utils.h"
#include "core/util/Files.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zv {
namespace {

constexpr const char* kVersionSeparator = "~^|^~";
// The legacy address is fetched like any plain request of the platform: it may stay silent for
// at most this long.
constexpr double kPlainRequestTimeoutSeconds = 60;
constexpr std::size_t kUploadAnswerLimit = 64 * 1024;

// Keeps empty parts and returns the whole text when the separator does not occur. The separator
// must not be empty, or the search would never advance.
std::vector<std::string> splitAt(const std::string& s, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (auto pos = s.find(separator); pos != std::string::npos; pos = s.find(separator, start)) {
        parts.push_back(s.substr(start, pos - start));
        start = pos + separator.size();
    }
    parts.push_back(s.substr(start));
    return parts;
}

// Has to be called right after the failing call, before another one can overwrite errno.
std::string errnoText() {
    return std::strerror(errno);
}

}  // namespace

ManageFile::PathIdentity ManageFile::classifyPath(const std::string& path,
                                                  const std::string& serverURL) {
    PathIdentity id;
    if (text::startsWith(path, "zvtemplates") || (path.find("/templates") != std::string::npos &&
                                                  serverURL.find("&tpl=") != std::string::npos)) {
        id.templateId = api::lastComponentWithoutExtension(path);
    } else if (text::startsWith(path, "zvbestanden_versioning_nosync")) {
        const auto parts = splitAt(path, kVersionSeparator);
        if (parts.size() >= 2) {
            id.filenameSync = api::lastPathComponent(parts[0]);
            id.fileVersionId = parts[1];
        }
    } else if (text::startsWith(path, "zvbestanden_versioning")) {
        const auto parts = splitAt(path, kVersionSeparator);
        if (parts.size() >= 2) {
            id.filename = api::lastPathComponent(parts[0]);
            id.fileVersionId = parts[1];
        }
    } else if (text::startsWith(path, "zvtemp") || text::startsWith(path, "/zvtemp") ||
               text::startsWith(path, "zvtmp") || text::startsWith(path, "/zvtmp")) {
        id.tmpfilename = api::lastPathComponent(path);
        if (id.tmpfilename.find('\\') != std::string::npos) {
            std::string slashed = id.tmpfilename;
            for (char& c : slashed) {
                if (c == '\\')
                    c = '/';
            }
            id.tmpfilename = api::lastPathComponent(slashed);
        }
    }
    return id;
}

std::shared_ptr<ManageFile> ManageFile::initWithURL(
    AppContext& context, const std::string& serverURL, const std::string& filePath,
    const std::string& fileId, const std::string& operation, Callback done, Callback error,
    Progress progress, const std::string& downloadTo) {
    // The object must be owned by a shared_ptr before a request starts, since finishOperation()
    // calls shared_from_this().
    std::shared_ptr<ManageFile> transfer(
        new ManageFile(context, serverURL, filePath, fileId, operation, std::move(done),
                       std::move(error), std::move(progress), downloadTo));
    log("p_filePath={}", filePath);
    // Set before the start, because the operation can already end, and run its callback, inside
    // the calls below. An operation other than "u" or "d" starts nothing and calls nobody back.
    transfer->m_operationDidSucceed = true;
    if (operation == "u") {
        transfer->upload();
    } else if (operation == "d") {
        transfer->download();
    }
    return transfer;
}

ManageFile::ManageFile(AppContext& context, std::string serverURL, std::string filePath,
                       std::string fileId, std::string operation, Callback done, Callback error,
                       Progress progress, std::string downloadTo)
    : context_(context),
      m_doneSelector1(std::move(done)),
      m_errorSelector1(std::move(error)),
      m_serverURL(std::move(serverURL)),
      m_filePath(std::move(filePath)),
      m_fileId(std::move(fileId)),
      m_pb1(std::move(progress)),
      m_operation(std::move(operation)),
      downloadTo_(std::move(downloadTo)) {
    // Classified once, here, so that download() and upload() only have to look at which fields are
    // filled.
    PathIdentity id = classifyPath(m_filePath, m_serverURL);
    m_templateId = std::move(id.templateId);
    m_filenameSync = std::move(id.filenameSync);
    m_filename = std::move(id.filename);
    m_fileVersionId = std::move(id.fileVersionId);
    m_tmpfilename = std::move(id.tmpfilename);
}

// A download that nobody moved away disappears with the object; after a successful move the path
// is empty and nothing is deleted.
ManageFile::~ManageFile() {
    closeTemporaryFile();
    removeTemporaryFile();
}

// ---- Requests

void ManageFile::download() {
    m_firstChunck = true;
    Tindlemoor_ZVAPI_Calls api(context_);
    std::optional<HttpRequest> request;
    // The first filled field wins: an explicit file id goes before anything read from the path.
    // The plain server address is used only when the path gave no usable id or name; if that
    // address is empty too, the request stays unset and finishOperation() reports it.
    if (!m_fileId.empty()) {
        log("Tindlemoor_ZVAPI_Calls download file: {}", m_fileId);
        request = api.DownloadFile(m_fileId);
    } else if (!m_templateId.empty()) {
        log("Tindlemoor_ZVAPI_Calls download template: {}", m_templateId);
        request = api.DownloadTemplate(m_templateId);
    } else if (!m_fileVersionId.empty() && !m_filenameSync.empty()) {
        log("Tindlemoor_ZVAPI_Calls download file-sync version: {} -> {}", m_filenameSync,
            m_fileVersionId);
        request = api.DownloadFileSyncVersion(m_fileVersionId, m_filenameSync);
    } else if (!m_fileVersionId.empty() && !m_filename.empty()) {
        log("Tindlemoor_ZVAPI_Calls download file version: {} -> {}", m_filename, m_fileVersionId);
        request = api.DownloadFileVersion(m_fileVersionId, m_filename);
    } else if (m_tmpfilename.empty()) {
        if (!m_serverURL.empty()) {
            HttpRequest get;
            get.url = m_serverURL;
            get.timeoutSeconds = kPlainRequestTimeoutSeconds;
            get.reloadIgnoringCache = false;
            request = std::move(get);
        }
    } else {
        log("Tindlemoor_ZVAPI_Calls download temp version: {}", m_tmpfilename);
        request = api.DownloadTempFile(m_tmpfilename);
    }
    if (request)
        request->cookies = false;
    finishOperation(std::move(request));
}

void ManageFile::upload() {
    // Opening proves read permission, and the stat on the same descriptor proves a regular file
    // with content. An empty document is thus reported as an error before any request is built.
    struct stat st {};
    const int probe = ::open(m_filePath.c_str(), O_RDONLY | O_CLOEXEC);
    const bool readable =
        probe >= 0 && ::fstat(probe, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (probe >= 0)
        ::close(probe);
    if (!readable) {
        m_errResponse = "no file data";
        operationSucceeded(false);
        return;
    }
    Tindlemoor_ZVAPI_Calls api(context_);
    std::optional<HttpRequest> request;
    if (!m_fileId.empty()) {
        log("Tindlemoor_ZVAPI_Calls upload file: {}", m_fileId);
        request = api.GetUploadFileLink(m_fileId);
    } else if (!m_templateId.empty()) {
        log("Tindlemoor_ZVAPI_Calls upload template: {}", m_templateId);
        request = api.GetUploadTemplateLink(m_templateId);
    }
    // With neither a file id nor a template id there is no upload link, and the unset request
    // becomes the "no url request" error.
    if (request) {
        const MultipartUpload form = multipartUpload(api::lastPathComponent(m_filePath));
        request->cookies = false;
        request->method = "POST";
        request->headers.emplace_back("Content-Type", form.contentType);
        // Just the path and the form text around the file are handed over; the document is not
        // loaded into memory here.
        request->bodyFile = HttpRequest::FileBody{m_filePath, form.prefix, form.suffix};
    }
    finishOperation(std::move(request));
}

void ManageFile::finishOperation(std::optional<HttpRequest> request) {
    if (!request) {
        m_errResponse = "no url request";
        operationSucceeded(false);
        return;
    }
    // The file has to exist before the transfer starts, since the first chunk may already carry
    // body bytes. openTemporaryFile() has set the error text when it fails.
    if (m_operation == "d" && !openTemporaryFile()) {
        operationSucceeded(false);
        return;
    }
    // The callbacks hold this reference, so the object stays alive while they exist, even if the
    // caller drops its own.
    auto self = shared_from_this();
    TransferCallbacks callbacks;
    callbacks.onChunk = [self](std::string_view chunk) {
        // Exceptions are logged here so that none travels into the transport code that delivers
        // the chunk.
        try {
            self->didReceiveData(chunk);
        } catch (const std::exception& e) {
            logException("ManageFile connection", e.what());
        } catch (...) {
            logException("ManageFile connection", "unknown");
        }
    };
    callbacks.onFinish = [self](int status) { self->didFinishLoading(status); };
    callbacks.onFail = [self](const std::string& error) { self->didFailWithError(error); };
    transfer_ = context_.platform.http.startTransfer(std::move(*request), std::move(callbacks));
    if (!transfer_) {
        m_errResponse = "no url connection";
        operationSucceeded(false);
    }
}

void ManageFile::operationSucceeded(bool succeeded) {
    if (ended_)
        return;
    // Set before the callback runs, so that a late network event, or a second failure raised from
    // inside the callback, finds the operation closed.
    ended_ = true;
    if (!succeeded) {
        // Nothing of a failed download survives it.
        closeTemporaryFile();
        removeTemporaryFile();
    }
    // After a failure the file is already gone when the error callback runs. In the done callback
    // it is still there and can be read or moved.
    const Callback& callback = succeeded ? m_doneSelector1 : m_errorSelector1;
    if (!callback)
        return;
    try {
        callback(*this);
    } catch (const std::exception& e) {
        logException("ManageFile operationSucceeded", e.what());
    } catch (...) {
        logException("ManageFile operationSucceeded", "unknown");
    }
}

// ---- Connection callbacks

void ManageFile::didReceiveData(std::string_view chunk) {
    if (ended_)
        return;
    if (m_operation != "d") {
        // The upload's answer is small; its beginning is kept to tell an accepted document from
        // a refused one.
        if (uploadAnswer_.size() < kUploadAnswerLimit) {
            // Only what still fits is added: with 60 KiB held, a 10 KiB chunk contributes its
            // first 4 KiB.
            uploadAnswer_.append(chunk.substr(0, kUploadAnswerLimit - uploadAnswer_.size()));
        }
        return;
    }
    m_firstChunck = false;
    // Remembered before feeding, because the chunk that completes the header can also bring the
    // first body bytes.
    const bool headerWasOpen = framing_.state() == DownloadFraming::State::Header;
    framing_.feed(chunk, [this](std::string_view bytes) { writeBody(bytes); });
    // A failed write inside the sink has already ended the operation and reported it; going on
    // would touch a finished transfer.
    if (ended_)
        return;
    if (framing_.state() == DownloadFraming::State::Refused) {
        refuse();
        return;
    }
    if (headerWasOpen && framing_.state() == DownloadFraming::State::Body)
        m_downloadSize = framing_.announcedSize();
    if (m_operationDidSucceed && m_downloadSize > 0 && m_pb1 &&
        framing_.state() == DownloadFraming::State::Body) {
        // Counts body bytes, not the header: 50 of 200 announced gives 25.0. A body longer than
        // announced takes the value above 100.
        m_pb1(static_cast<double>(receivedBytes_) * 100.0 / static_cast<double>(m_downloadSize));
    }
}

void ManageFile::didFinishLoading(int status) {
    if (ended_)
        return;
    if (m_operation != "d") {
        // The service did not take the document when it answers outside 2xx or refuses it in a
        // REST answer ("status" other than 200): reporting that as done would let the check-in
        // delete an edit the service never stored.
        if (status < 200 || status > 299) {
            m_errResponse =
                fmt::format("the service answered the upload with HTTP status {}", status);
            operationSucceeded(false);
            return;
        }
        const Json answer = Json::parse(uploadAnswer_, nullptr, false);
        if (answer.is_object() && answer.contains("status") && !api::statusIs200(answer)) {
            m_errResponse = "the service refused the upload: " + uploadAnswer_;
            operationSucceeded(false);
            return;
        }
        operationSucceeded(m_operationDidSucceed);
        return;
    }
    framing_.end([this](std::string_view bytes) { writeBody(bytes); });
    if (ended_)
        return;
    if (framing_.state() == DownloadFraming::State::Refused) {
        refuse();
        return;
    }
    if (framing_.state() == DownloadFraming::State::Body && m_downloadSize == 0) {
        m_downloadSize = framing_.announcedSize();
    }
    if (tempFd_ >= 0 && ::close(std::exchange(tempFd_, -1)) != 0) {
        failWhileRunning("can't write the downloaded file: " + errnoText());
        return;
    }
    // A body shorter than announced is a cut transfer; taking it would put a truncated document
    // in place of a good one. A longer one is kept whole.
    if (m_downloadSize > 0 && receivedBytes_ < static_cast<std::uint64_t>(m_downloadSize)) {
        m_errResponse =
            fmt::format("the download ended after {} of {} bytes", receivedBytes_, m_downloadSize);
        operationSucceeded(false);
        return;
    }
    if (m_operationDidSucceed)
        receivedDigest_ = bodyDigest_.finish();
    operationSucceeded(m_operationDidSucceed);
}

void ManageFile::didFailWithError(const std::string& error) {
    if (ended_)
        return;
    m_errResponse = error;
    operationSucceeded(false);
}

void ManageFile::cancel() {
    if (ended_)
        return;
    // Cancelling lets go of the connection's callbacks, which may hold the last reference.
    const auto self = shared_from_this();
    cancelled_ = true;
    log("transfer of {} cancelled", m_filePath);
    failWhileRunning("cancelled");
}

// Stops the transfer, reports the failure, and shows the message last, after the error callback
// has run. For "E1|No access" the callback finds the whole text in m_errResponse, while the user
// sees "No access".
void ManageFile::refuse() {
    m_errResponse =
        framing_.refusalText().empty() ? "empty download answer" : framing_.refusalText();
    m_operationDidSucceed = false;
    if (transfer_)
        transfer_->cancel();
    operationSucceeded(false);
    if (framing_.refusalHasMessage()) {
        Utils::alert(context_, framing_.refusalMessage(), "Zorvane");
    }
}

void ManageFile::writeBody(std::string_view bytes) {
    if (ended_ || bytes.empty())
        return;
    if (tempFd_ < 0 || !files::writeAll(tempFd_, bytes)) {
        failWhileRunning("can't write the downloaded file: " +
                         (tempFd_ < 0 ? std::string("not open") : errnoText()));
        return;
    }
    receivedBytes_ += bytes.size();
    bodyDigest_.update(bytes);
}

// For failures found on this side while the network may still be sending: the transfer is
// cancelled as well, unlike in didFailWithError(), where it has already stopped.
void ManageFile::failWhileRunning(const std::string& error) {
    m_errResponse = error;
    m_operationDidSucceed = false;
    if (transfer_)
        transfer_->cancel();
    operationSucceeded(false);
}

// ---- The temporary file

bool ManageFile::openTemporaryFile() {
    namespace fs = std::filesystem;
    // With a known target the file is created in the target's own folder, so that the later rename
    // stays within one file system: "/docs/a.docx" is received as "/docs/.a.docx.zvpart-" plus six
    // random characters.
    std::string pattern;
    if (downloadTo_.empty()) {
        std::error_code ec;
        const fs::path dir = fs::temp_directory_path(ec);
        pattern = (ec ? fs::path("/tmp") : dir).string() + "/zv-download-XXXXXX";
    } else {
        const fs::path target(downloadTo_);
        const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
        pattern = (dir / ("." + target.filename().string() + ".zvpart-XXXXXX")).string();
    }
    // mkostemp() writes the chosen name into its argument, so it needs a writable, null-terminated
    // copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The file starts with mode 0600; the fchmod that follows widens it to 0644, because a rename
    // carries the permissions along to the target.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        m_errResponse = "can't create the download file: " + errnoText();
        return false;
    }
    ::fchmod(fd, 0644);
    tempFd_ = fd;
    tempPath_ = name.data();
    return true;
}

void ManageFile::closeTemporaryFile() {
    // Resetting the descriptor makes repeated calls harmless; several end paths and the destructor
    // call this.
    if (tempFd_ >= 0)
        ::close(std::exchange(tempFd_, -1));
}

void ManageFile::removeTemporaryFile() {
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        // An empty path means that this object owns no file any more.
        tempPath_.clear();
    }
}

std::string ManageFile::receivedData() const {
    if (tempPath_.empty())
        return "";
    // A separate descriptor starts reading at the first byte and works after the writing one is
    // closed. The whole file ends up in memory.
    const int fd = ::open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "";
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return data;
}

bool ManageFile::moveReceivedFileTo(const std::string& target, std::string* error) {
    auto fail = [error](std::string why) {
        if (error)
            *error = std::move(why);
        return false;
    };
    if (tempPath_.empty() || !ended_ || !m_operationDidSucceed)
        return fail("no downloaded file");
    closeTemporaryFile();
    if (!files::syncFile(tempPath_))
        return fail("can't flush " + tempPath_ + ": " + errnoText());
    if (::rename(tempPath_.c_str(), target.c_str()) == 0) {
        tempPath_.clear();
        return true;
    }
    if (errno != EXDEV)
        return fail("can't move the download to " + target + ": " + errnoText());
    // Another file system: copy beside the target first, so that the replacement is still one step.
    namespace fs = std::filesystem;
    const fs::path dest(target);
    const fs::path beside = dest.parent_path() / ("." + dest.filename().string() + ".zvmove");
    std::error_code ec;
    fs::copy_file(tempPath_, beside, fs::copy_options::overwrite_existing, ec);
    if (ec || !files::syncFile(beside.string()) || ::rename(beside.c_str(), target.c_str()) != 0) {
        const std::string why = ec ? ec.message() : errnoText();
        fs::remove(beside, ec);
        return fail("can't move the download to " + target + ": " + why);
    }
    removeTemporaryFile();
    return true;
}

}  // namespace zv
