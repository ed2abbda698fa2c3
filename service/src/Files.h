#pragma once
// Document bytes in both directions: the framed download answer ("OK_|SIZE|" and the bytes, or
// "CODE|message"), the multipart upload that stores a new version, and the legacy file
// endpoints. Bytes are streamed from and to files, never held in memory whole.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "Http.h"
#include "Store.h"

namespace httplib {
struct Request;
class ContentReader;
}  // namespace httplib

namespace zvs {

class Authenticator;

class Files {
  public:
    Files(Context& ctx, Authenticator& auth) : ctx_(ctx), auth_(auth) {}

    // The ordinary document `fileId` when it belongs to the user's company.
    std::optional<Document> fileOf(const User& user, const std::string& fileId) const;

    // REST "download": the body names the document by "file_id", "template_id", "version_id"
    // (with "filename_zvfile" or "filename_sync") or "temp".
    Reply restDownload(const User& user, const nlohmann::json& body);
    // REST "upload": the query carries the envelope and "file_id" or "template_id".
    Reply restUpload(const httplib::Request& req, const httplib::ContentReader& reader);

    // The legacy file endpoint (GET: download, POST: upload) and the installer link.
    Reply legacyDownload(const httplib::Request& req);
    Reply legacyUpload(const httplib::Request& req, const httplib::ContentReader& reader);
    // The version download of the client's self-update: "?v=7_2_0".
    Reply versionDownload(const httplib::Request& req);

    // The raw bytes of one version, without framing (for the admin API).
    Reply rawContent(const Version& version) const;

    static Reply refusal(const std::string& code, const std::string& message);

  private:
    Reply framed(const Version& version) const;
    std::optional<std::pair<Document, Version>> versionFor(const User& user,
                                                           const std::string& versionId,
                                                           const std::string& fileName) const;
    std::optional<Document> installer(const std::string& name) const;
    Reply receive(const httplib::Request& req, const httplib::ContentReader& reader,
                  const User& user, const Document& doc);
    Reply serveLatest(const std::optional<Document>& doc);

    Context& ctx_;
    Authenticator& auth_;
};

// The Content-Type the upload was sent with. The service moves it aside before routing, so
// that the HTTP library hands the raw body to the service's own multipart reader.
inline constexpr const char* kOriginalContentTypeHeader = "X-Zvs-Content-Type";

}  // namespace zvs
