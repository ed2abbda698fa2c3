#include "Files.h"

#include <fcntl.h>
#include <httplib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "Identity.h"
#include "RestApi.h"

namespace zvs {
using nlohmann::json;

namespace {

// At most 18 digits are accepted, so std::stoll on the text cannot overflow: 999999999999999999 is
// below the 64-bit limit of about 9.22e18.
bool allDigits(const std::string& s) {
    if (s.empty() || s.size() > 18)
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// Accepts Windows and Unix separators alike: "C:\docs\7.doc" and "docs/7.doc" both give "7.doc". A
// path that ends in a separator gives an empty string.
std::string lastComponent(const std::string& path) {
    std::string p = path;
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Cuts at the last dot only, so "a.b.dot" gives "a.b".
std::string withoutExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::string lower(std::string s) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The value of `name` among the ";"-separated parameters of a header value, quotes removed.
std::optional<std::string> headerParam(const std::string& value, const std::string& name) {
    // Parameter names are compared in lower case, so `name` must be passed that way. For
    // `form-data; name="file"; filename="a.doc"` and "filename", the first two parts are passed
    // over and a.doc is returned.
    size_t pos = 0;
    while (pos <= value.size()) {
        const auto end = value.find(';', pos);
        const std::string part =
            trim(value.substr(pos, end == std::string::npos ? end : end - pos));
        // Splits at the first "=", so a value may itself contain one: boundary=a=b gives "a=b".
        const auto eq = part.find('=');
        if (eq != std::string::npos && lower(trim(part.substr(0, eq))) == name) {
            std::string v = trim(part.substr(eq + 1));
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            return v;
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return std::nullopt;
}

// The boundary of the client's upload form, fixed.
constexpr const char* kUploadBoundary = "0xKhTmLbOuNdArY";

// Reads the upload body: one part named "file" between the opening boundary line and the
// closing delimiter, written to a file as it arrives. Only the last few bytes are held back,
// because they may turn out to be the closing delimiter.
class MultipartReceiver {
  public:
    // The line break before the last boundary is part of the closing delimiter, so it does not end
    // up in the stored document.
    MultipartReceiver(const std::string& boundary, int fd)
        : opening_("--" + boundary), closing_("\r\n--" + boundary + "--"), fd_(fd) {}

    // Takes blocks of any size, cut at any point; the head is collected until its blank line is
    // found. A false result tells the content reader to stop.
    bool feed(const char* data, size_t size) {
        if (state_ == State::Failed)
            return false;
        if (state_ == State::Head) {
            head_.append(data, size);
            const auto end = head_.find("\r\n\r\n");
            if (end == std::string::npos) {
                // Bounds the memory a body without a blank line can take up.
                if (head_.size() > 16 * 1024)
                    return fail("the part header is too long");
                return true;
            }
            if (!parseHead(head_.substr(0, end)))
                return false;
            state_ = State::Body;
            // The block that completes the head may already hold document bytes, which must go to
            // the body. They are copied out before head_ is cleared.
            const std::string rest = head_.substr(end + 4);
            head_.clear();
            return body(rest.data(), rest.size());
        }
        return body(data, size);
    }

    bool finish() {
        if (state_ == State::Failed)
            return false;
        if (state_ != State::Body)
            return fail("the body ends inside the part header");
        // The closing delimiter is followed by the final line break, as the client sends it.
        std::string_view tail = held_;
        if (tail.size() < 2 || tail.substr(tail.size() - 2) != "\r\n")
            return fail("the final line break is missing");
        tail.remove_suffix(2);
        if (tail.size() < closing_.size() ||
            tail.substr(tail.size() - closing_.size()) != closing_) {
            return fail("the closing boundary is missing");
        }
        return write(tail.data(), tail.size() - closing_.size());
    }

    const std::string& fileName() const { return fileName_; }
    int64_t size() const { return size_; }
    // Valid only after finish(), because the hash is fed by write() and the held tail reaches it
    // there.
    std::string sha256() { return sha_.finishHex(); }
    const std::string& error() const { return error_; }

  private:
    enum class State { Head, Body, Failed };

    // The failed state is final: feed and finish then return false without replacing the first
    // reason.
    bool fail(const std::string& why) {
        state_ = State::Failed;
        error_ = why;
        return false;
    }

    bool parseHead(const std::string& head) {
        size_t pos = 0;
        bool first = true;
        bool named = false;
        while (pos <= head.size()) {
            const auto end = head.find("\r\n", pos);
            const std::string line = head.substr(pos, end == std::string::npos ? end : end - pos);
            pos = end == std::string::npos ? head.size() + 1 : end + 2;
            if (first) {
                if (line != opening_)
                    return fail("the body does not start with the boundary");
                first = false;
                continue;
            }
            // The one header line of the client's part, in its exact form: no other line.
            static constexpr std::string_view kDisposition =
                "Content-Disposition: form-data; name=\"file\"; filename=\"";
            if (named)
                return fail("the part has more than its Content-Disposition line");
            if (!line.starts_with(kDisposition) || !line.ends_with("\"") ||
                line.size() <= kDisposition.size() + 1) {
                return fail("the part header is not the client's Content-Disposition line");
            }
            const auto colon = line.find(':');
            const std::string value = line.substr(colon + 1);
            if (lower(trim(value.substr(0, value.find(';')))) != "form-data") {
                return fail("the part is not form data");
            }
            const auto name = headerParam(value, "name");
            const auto filename = headerParam(value, "filename");
            if (!name || *name != "file")
                return fail("the part is not named \"file\"");
            if (!filename || filename->empty())
                return fail("the part has no file name");
            fileName_ = *filename;
            named = true;
        }
        if (!named)
            return fail("the part has no Content-Disposition");
        return true;
    }

    bool body(const char* data, size_t size) {
        // Two bytes more than the delimiter, to leave room for the line break that may follow it.
        const size_t keep = closing_.size() + 2;
        // A block this long supplies the whole new tail, so the bytes held so far must be document
        // bytes and are written first to keep the order. With 9 to keep, a block of 4096 writes
        // 4087.
        if (size >= keep) {
            if (!write(held_.data(), held_.size()))
                return false;
            if (!write(data, size - keep))
                return false;
            held_.assign(data + size - keep, keep);
            return true;
        }
        held_.append(data, size);
        // Short blocks collect here until they exceed the tail: 9 held bytes plus a block of 3
        // write the oldest 3 and keep 9.
        if (held_.size() > keep) {
            const size_t out = held_.size() - keep;
            if (!write(held_.data(), out))
                return false;
            held_.erase(0, out);
        }
        return true;
    }

    bool write(const char* data, size_t size) {
        size_t done = 0;
        // A single write may store fewer bytes than asked, so the rest is tried again. Hash and
        // size are updated only once the whole block is stored, and so describe the file's
        // content.
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n <= 0)
                return fail("the document cannot be stored");
            done += static_cast<size_t>(n);
        }
        sha_.update(data, size);
        size_ += static_cast<int64_t>(size);
        return true;
    }

    const std::string opening_;
    const std::string closing_;
    int fd_;
    State state_ = State::Head;
    std::string head_;
    std::string held_;
    std::string fileName_;
    std::string error_;
    int64_t size_ = 0;
    Sha256 sha_;
};

// Reads and discards the rest of a refused upload, so that the connection stays usable.
void drain(const httplib::ContentReader& reader) {
    reader([](const char*, size_t) { return true; });
}

}  // namespace

Reply Files::refusal(const std::string& code, const std::string& message) {
    return Reply::text(code + "|" + message);
}

std::optional<Document> Files::fileOf(const User& user, const std::string& fileId) const {
    if (!allDigits(fileId))
        return std::nullopt;
    auto doc = ctx_.store.document("file", fileId);
    // Documents of other companies do not exist for this user.
    if (!doc || doc->cid != user.cid)
        return std::nullopt;
    return doc;
}

// The announced size and the length to send both come from the version record, not from the file.
// For 1234 bytes the reply starts with "OK_|1234|" and the file follows.
Reply Files::framed(const Version& version) const {
    auto file = OpenFile::open(ctx_.store.blobPath(version.id));
    if (!file)
        return refusal("500", "Document bytes are missing");
    Reply r;
    r.contentType = "application/octet-stream";
    r.body = "OK_|" + std::to_string(version.size) + "|";
    r.file = std::move(file);
    r.fileLength = static_cast<uint64_t>(version.size);
    return r;
}

Reply Files::rawContent(const Version& version) const {
    auto file = OpenFile::open(ctx_.store.blobPath(version.id));
    // Without framing there is no place for a "CODE|message" text, so the failure is an HTTP 500
    // with JSON.
    if (!file)
        return Reply::json({{"error", "document bytes are missing"}}, 500);
    Reply r;
    r.contentType = "application/octet-stream";
    r.file = std::move(file);
    r.fileLength = static_cast<uint64_t>(version.size);
    return r;
}

// Takes the result of a lookup as it is, so an absent document and one without versions give the
// same 404. Whether the user may have the document must be settled by the caller.
Reply Files::serveLatest(const std::optional<Document>& doc) {
    if (!doc)
        return refusal("404", "File not found");
    const auto version = ctx_.store.latestVersion(doc->kind, doc->key);
    if (!version)
        return refusal("404", "File not found");
    return framed(*version);
}

std::optional<std::pair<Document, Version>> Files::versionFor(const User& user,
                                                              const std::string& versionId,
                                                              const std::string& fileName) const {
    // Must come before std::stoll, which throws on text that is not a number.
    if (!allDigits(versionId))
        return std::nullopt;
    auto found = ctx_.store.versionById(std::stoll(versionId));
    if (!found || found->first.kind != "file" || found->first.cid != user.cid)
        return std::nullopt;
    // The client names the document the version belongs to; a version of another document is
    // not handed out under that name.
    const Document& doc = found->first;
    // For key "123" and extension "doc", "C:\tmp\123.DOC" matches: the directory and the case do
    // not count.
    if (!equalsIgnoreCase(lastComponent(fileName), doc.key + "." + doc.ext))
        return std::nullopt;
    return found;
}

// The exact name is tried first, then the one with dots for underscores, so "7_2_0" also finds
// "7.2.0".
std::optional<Document> Files::installer(const std::string& name) const {
    if (name.empty())
        return std::nullopt;
    if (auto doc = ctx_.store.document("installer", name))
        return doc;
    std::string dotted = name;
    for (char& c : dotted) {
        if (c == '_')
            c = '.';
    }
    return ctx_.store.document("installer", dotted);
}

Reply Files::restDownload(const User& user, const json& body) {
    const std::string fileId = memberText(body, "file_id");
    const std::string templateId = memberText(body, "template_id");
    const std::string versionId = memberText(body, "version_id");
    const std::string temp = memberText(body, "temp");
    // The first identifier that is not empty decides, in the order file, template, version, temp;
    // later ones are ignored even if the lookup fails.
    if (!fileId.empty())
        return serveLatest(fileOf(user, fileId));
    if (!templateId.empty())
        return serveLatest(ctx_.store.document("template", templateId));
    if (!versionId.empty()) {
        std::string name = memberText(body, "filename_zvfile");
        if (name.empty())
            name = memberText(body, "filename_sync");
        const auto found = versionFor(user, versionId, name);
        if (!found)
            return refusal("404", "Version not found");
        return framed(found->second);
    }
    if (!temp.empty()) {
        // Only the last path component is the key, so the client may send a full path. Another
        // company's document is turned into "not found".
        auto doc = ctx_.store.document("temp", lastComponent(temp));
        if (doc && doc->cid != user.cid)
            doc.reset();
        return serveLatest(doc);
    }
    return refusal("400", "No document requested");
}

Reply Files::receive(const httplib::Request& req, const httplib::ContentReader& reader,
                     const User& user, const Document& doc) {
    const std::string contentType = req.has_header(kOriginalContentTypeHeader)
                                        ? req.get_header_value(kOriginalContentTypeHeader)
                                        : req.get_header_value("Content-Type");
    // The client's form only: its fixed boundary, no other parameter.
    const auto boundary = headerParam(contentType, "boundary");
    if (contentType != std::string("multipart/form-data; boundary=") + kUploadBoundary ||
        !boundary || *boundary != kUploadBoundary) {
        drain(reader);
        return restRefused(400);
    }
    const std::string tmp = ctx_.store.newTempPath();
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        drain(reader);
        return restRefused(500);
    }
    MultipartReceiver receiver(*boundary, fd);
    const bool read =
        reader([&receiver](const char* data, size_t size) { return receiver.feed(data, size); });
    const bool complete = read && receiver.finish();
    const bool closed = ::close(fd) == 0;
    if (!complete || !closed) {
        ::unlink(tmp.c_str());
        json e = callerOf(user);
        e["document"] = doc.key;
        e["error"] = receiver.error().empty() ? "the body ended early" : receiver.error();
        ctx_.store.addEvent("upload-refused", e);
        return restRefused(400);
    }
    Version v;
    try {
        v = ctx_.store.addVersionFromFile(doc.kind, doc.key, tmp, receiver.size(),
                                          receiver.sha256(), receiver.fileName());
    } catch (...) {
        ::unlink(tmp.c_str());
        throw;
    }
    json e = callerOf(user);
    e["kind"] = doc.kind;
    e["document"] = doc.key;
    e["version"] = v.number;
    e["version_id"] = v.id;
    e["size"] = v.size;
    e["sha256"] = v.sha256;
    e["filename"] = v.uploadedName;
    ctx_.store.addEvent("upload", e);
    return restOk({{doc.kind == "template" ? "template_id" : "file_id", doc.key},
                   {"version", v.number},
                   {"version_id", v.id},
                   {"size", v.size},
                   {"sha256", v.sha256}});
}

Reply Files::restUpload(const httplib::Request& req, const httplib::ContentReader& reader) {
    // The identity is read from the query, so it can be checked before any of the body is
    // consumed.
    const auto user = auth_.identify([&req](const char* name) { return queryParam(req, name); });
    if (!user) {
        drain(reader);
        return restRefused(401);
    }
    const std::string fileId = queryParam(req, "file_id");
    const std::string templateId = queryParam(req, "template_id");
    std::optional<Document> doc;
    if (!fileId.empty())
        doc = fileOf(*user, fileId);
    else if (!templateId.empty())
        doc = ctx_.store.document("template", templateId);
    // Covers an unknown id, another company's file and a request with no id at all.
    if (!doc) {
        drain(reader);
        return restRefused(404);
    }
    return receive(req, reader, *user, *doc);
}

Reply Files::legacyDownload(const httplib::Request& req) {
    const auto user = auth_.legacyUser(queryParam(req, "c"), queryParam(req, "u"));
    if (!user)
        return refusal("401", "Access denied");
    if (queryParam(req, "op") != "d")
        return refusal("400", "Unknown operation");
    const std::string installerName = queryParam(req, "zvmac_dd");
    const std::string tmp = queryParam(req, "tmp");
    // An installer name takes precedence over the other parameters, then "ver", "file_id", "tpl"
    // and "tmp" follow.
    if (!installerName.empty())
        return serveLatest(installer(lastComponent(installerName)));
    if (queryParam(req, "ver") == "f") {
        // "NAME~^|^~VERSIONID~^|^~LABEL": the document's name and the version to fetch.
        const std::string sep = "~^|^~";
        const auto first = tmp.find(sep);
        if (first == std::string::npos)
            return refusal("404", "Version not found");
        const auto second = tmp.find(sep, first + sep.size());
        // For "123.doc~^|^~45~^|^~x" the separators are at 7 and 14, so the id starts at 12 and
        // has 14 - 7 - 5 = 2 characters: "45". Without a second separator the id runs to the end.
        const std::string versionId = tmp.substr(
            first + sep.size(),
            second == std::string::npos ? std::string::npos : second - first - sep.size());
        const auto found = versionFor(*user, versionId, tmp.substr(0, first));
        if (!found)
            return refusal("404", "Version not found");
        return framed(found->second);
    }
    const std::string fileId = queryParam(req, "file_id");
    if (!fileId.empty())
        return serveLatest(fileOf(*user, fileId));
    const std::string tpl = queryParam(req, "tpl");
    if (!tpl.empty()) {
        // Templates are keyed without directory or extension: "forms\5.dot" looks up "5".
        return serveLatest(ctx_.store.document("template", withoutExtension(lastComponent(tpl))));
    }
    if (!tmp.empty()) {
        auto doc = ctx_.store.document("temp", lastComponent(tmp));
        if (doc && doc->cid != user->cid)
            doc.reset();
        return serveLatest(doc);
    }
    return refusal("400", "No document requested");
}

Reply Files::legacyUpload(const httplib::Request& req, const httplib::ContentReader& reader) {
    const auto user = auth_.legacyUser(queryParam(req, "c"), queryParam(req, "u"));
    // Both refusals share one drain, so the reply has to test `user` again to tell them apart.
    if (!user || queryParam(req, "op") != "u") {
        drain(reader);
        return user ? refusal("400", "Unknown operation") : refusal("401", "Access denied");
    }
    std::optional<Document> doc;
    const std::string fileId = queryParam(req, "file_id");
    const std::string tpl = queryParam(req, "tpl");
    if (!fileId.empty())
        doc = fileOf(*user, fileId);
    else if (!tpl.empty())
        doc = ctx_.store.document("template", withoutExtension(lastComponent(tpl)));
    if (!doc) {
        drain(reader);
        return refusal("404", "File not found");
    }
    return receive(req, reader, *user, *doc);
}

Reply Files::versionDownload(const httplib::Request& req) {
    std::string name = queryParam(req, "v");
    if (name.empty())
        name = ctx_.store.setting("client_version", "");
    const auto doc = installer(name);
    if (!doc)
        return refusal("404", "Version not found");
    if (queryParam(req, "sig") != "1")
        return serveLatest(doc);
    // The archive's detached signature, made when it was announced, framed like the archive.
    const std::string signature = ctx_.store.setting("update_signature_" + doc->key, "");
    if (signature.empty())
        return refusal("404", "Signature not found");
    Reply r;
    r.contentType = "application/octet-stream";
    r.body = "OK_|" + std::to_string(signature.size()) + "|" + signature;
    return r;
}

}  // namespace zvs
